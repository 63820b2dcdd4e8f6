#!/usr/bin/env bash
# Installs pcb-rnd (the independent reader of our PCB files in the round-trip
# tests) and libpng (to read its PNG renderings back) when they are missing.
# Fails when they are missing and cannot be installed: the round trip is
# never skipped.
set -euo pipefail
plugins=/usr/lib/pcb-rnd/plugins
missing=()
command -v pcb-rnd >/dev/null || missing+=(pcb-rnd-core)
[ -e "$plugins/io_autotrax.so" ] || missing+=(pcb-rnd-io-alien)   # Autotrax loader
[ -e "$plugins/export_png.so" ] || missing+=(pcb-rnd-export)      # png, gerber, stat
[ -e "$plugins/io_pcb.so" ] || missing+=(pcb-rnd-io-standard)     # reads its own default font
[ -e /usr/include/png.h ] || missing+=(libpng-dev)
bash scripts/install-packages.sh ${missing[@]+"${missing[@]}"}
echo "installed: $(pcb-rnd --version | sed -n 1p)"
