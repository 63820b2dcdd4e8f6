#!/usr/bin/env bash
# Builds quillet and converts the bundled example bitmap at 250 dots per
# inch (4 mils a pixel, so filled areas stay solid), black pixels as copper
# (attribute 4), onto the top overlay (layer 7).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target quillet -j"$(nproc)"
rm -f build/quillet-logo.pcb
build/cli/quillet examples/quillet-logo.bmp build/quillet-logo.pcb 250 250 4 7 </dev/null
echo
echo "wrote build/quillet-logo.pcb ($(wc -c <build/quillet-logo.pcb) bytes)"
