#!/usr/bin/env bash
# Runs every test of the project on a fresh machine: each stage in
# scripts/ci/ in name order (installs first, then builds and test suites).
set -euo pipefail
cd "$(dirname "$0")/.."
for stage in scripts/ci/*.sh; do
  echo "=== ${stage}"
  bash "${stage}"
done
echo "=== all stages passed"
