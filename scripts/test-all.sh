#!/usr/bin/env bash
# Runs every test of the project on a fresh machine: each stage in
# scripts/ci/ in name order (installs first, then builds and test suites).
set -euo pipefail
cd "$(dirname "$0")/.."
# No test reads the caller's input; a closed one would only confuse the
# programs the tests start.
exec </dev/null
for stage in scripts/ci/*.sh; do
  echo "=== ${stage}"
  bash "${stage}"
done
echo "=== all stages passed"
