#!/usr/bin/env bash
# Into KiCad: test bitmaps converted by stage 10's quillet (build/), taken
# through the built quillet-to-kicad (pcb-rnd), loaded, matched track by track
# and plotted to Gerber by KiCad's own pcbnew module, and the Gerber
# rendered by gerbv and judged against the bitmap. Installs Debian's kicad
# (without its recommendations, which pcbnew's Python module does not
# need), gerbv, pcb-rnd and python3-pil when missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${QUILLET_LINUX_BUILD:-build}  # stage 10's build; another one for a trial run

# Debian's pcbnew module and python3-pil belong to Debian's python,
# whatever python3 comes first on PATH.
python=/usr/bin/python3
plugins=/usr/lib/pcb-rnd/plugins
missing=()
"$python" -c 'import pcbnew' 2>/dev/null || missing+=(kicad)
"$python" -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
command -v gerbv >/dev/null || missing+=(gerbv)
command -v pcb-rnd >/dev/null || missing+=(pcb-rnd-core)
[ -e "$plugins/io_autotrax.so" ] && [ -e "$plugins/io_kicad.so" ] || missing+=(pcb-rnd-io-alien)
[ -e "$plugins/io_pcb.so" ] || missing+=(pcb-rnd-io-standard)  # reads its own default font
command -v unshare >/dev/null || missing+=(util-linux)
bash scripts/install-packages.sh ${missing[@]+"${missing[@]}"}
echo "KiCad $("$python" -c 'import pcbnew; print(pcbnew.Version())'), $(pcb-rnd --version | sed -n 1p)"

echo "--- the Linux program and the test files in $linux/"
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
fi
cmake --build "$linux" -j"$(nproc)" --target quillet quillet-to-kicad kicad_test_files

echo "--- quillet-to-kicad, judged by KiCad"
"$python" tests/kicad/test_kicad.py --program "$linux/cli/quillet" --script "$linux/cli/quillet-to-kicad" \
  --files "$linux/tests/kicad/kicad_test_files" --out "$linux/tests/kicad/kicad-out"
echo "--- KiCad tests passed"
