#!/usr/bin/env bash
# Into KiCad 9: test bitmaps converted by stage 10's quillet (build/), taken
# through the built quillet-to-kicad (pcb-rnd), loaded, matched track by track
# and plotted to Gerber by KiCad's own pcbnew module, and the Gerber
# rendered by gerbv and judged against the bitmap; then quillet-footprint's
# footprints loaded by pcbnew, placed on a board, plotted by kicad-cli and
# checked by its design rules check, and loaded by KiCad 6 as well. Installs
# KiCad 9 from Debian's bookworm-backports (adding the suite to apt's sources
# when they lack it; without kicad's recommendations, which neither pcbnew's
# Python module nor kicad-cli needs), gerbv, pcb-rnd and python3-pil when
# missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${QUILLET_LINUX_BUILD:-build}  # stage 10's build; another one for a trial run

# Debian's pcbnew module and python3-pil belong to Debian's python,
# whatever python3 comes first on PATH.
python=/usr/bin/python3
plugins=/usr/lib/pcb-rnd/plugins
kicad9='import pcbnew, sys; sys.exit(int(pcbnew.Version().split(".")[0]) < 9)'
if ! "$python" -c "$kicad9" 2>/dev/null || ! command -v kicad-cli >/dev/null; then
  bash scripts/install-packages.sh --backports kicad
fi
missing=()
"$python" -c 'import PIL' 2>/dev/null || missing+=(python3-pil)
command -v gerbv >/dev/null || missing+=(gerbv)
command -v pcb-rnd >/dev/null || missing+=(pcb-rnd-core)
[ -e "$plugins/io_autotrax.so" ] && [ -e "$plugins/io_kicad.so" ] || missing+=(pcb-rnd-io-alien)
[ -e "$plugins/io_pcb.so" ] || missing+=(pcb-rnd-io-standard)  # reads its own default font
command -v unshare >/dev/null || missing+=(util-linux)
bash scripts/install-packages.sh ${missing[@]+"${missing[@]}"}
"$python" -c "$kicad9" || { echo "KiCad 9's pcbnew module is not the one installed" >&2; exit 1; }
echo "KiCad $("$python" -c 'import pcbnew; print(pcbnew.Version())'), $(pcb-rnd --version | sed -n 1p)"

echo "--- the Linux program and the test files in $linux/"
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
fi
cmake --build "$linux" -j"$(nproc)" --target quillet quillet-to-kicad quillet-footprint quillet-picture kicad_test_files

echo "--- quillet-to-kicad, judged by KiCad"
"$python" tests/kicad/test_kicad.py --program "$linux/cli/quillet" --script "$linux/cli/quillet-to-kicad" \
  --files "$linux/tests/kicad/kicad_test_files" --out "$linux/tests/kicad/kicad-out"
echo "--- quillet-footprint, judged by KiCad"
"$python" tests/kicad/test_footprint.py --footprint "$linux/cli/quillet-footprint" --quillet "$linux/cli/quillet" \
  --files "$linux/tests/kicad/kicad_test_files" --out "$linux/tests/kicad/footprint-out"

# KiCad 6 reads the footprint too: Debian's 6.0.11 (bookworm) unpacked into
# a folder of its own, its pcbnew module run on the same footprints (it has
# no kicad-cli, so the board checks are KiCad 9's only). Its libraries are
# those KiCad 9 needs as well.
echo "--- quillet-footprint, loaded by KiCad 6"
kicad6=$linux/tests/kicad/kicad6
if [ ! -d "$kicad6/root" ]; then
  rm -rf "$kicad6" && mkdir -p "$kicad6"
  (cd "$kicad6" && apt-get download -qq kicad/bookworm 2>/dev/null)
  dpkg -x "$kicad6"/kicad_6.*.deb "$kicad6/root"
fi
PYTHONPATH=$kicad6/root/usr/lib/python3/dist-packages LD_LIBRARY_PATH=$kicad6/root/usr/lib/x86_64-linux-gnu \
  "$python" -c 'import pcbnew, sys; sys.exit(not pcbnew.Version().startswith("6."))' ||
  { echo "the unpacked KiCad 6 does not run" >&2; exit 1; }
PYTHONPATH=$kicad6/root/usr/lib/python3/dist-packages LD_LIBRARY_PATH=$kicad6/root/usr/lib/x86_64-linux-gnu \
  "$python" tests/kicad/test_footprint.py --footprint "$linux/cli/quillet-footprint" --quillet "$linux/cli/quillet" \
  --files "$linux/tests/kicad/kicad_test_files" --out "$linux/tests/kicad/footprint-kicad6-out" Footprints
echo "--- KiCad tests passed"
