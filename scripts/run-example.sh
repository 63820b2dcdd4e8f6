#!/usr/bin/env bash
# Builds quillet and converts the bundled example bitmap at 300 dots per
# inch, black pixels as copper (attribute 4), onto the top overlay (layer 7).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quillet -j"$(nproc)"
rm -f build/quillet-logo.pcb
build/cli/quillet examples/quillet-logo.bmp build/quillet-logo.pcb 300 300 4 7 </dev/null
echo
echo "wrote build/quillet-logo.pcb ($(wc -c <build/quillet-logo.pcb) bytes)"
