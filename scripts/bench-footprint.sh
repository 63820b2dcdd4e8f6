#!/usr/bin/env bash
# The footprint benchmark, run by hand (not part of CI):
#
#   bash scripts/bench-footprint.sh
#
# 1. quillet-footprint against quillet on the same bitmaps (the conversion
#    benchmark's dithered noise, a 30 mm logo and a 30 mm dithered picture
#    at 1000 dpi): the median time of REPEAT runs (default 5) of each, the
#    ratio, and the highest peak memory /usr/bin/time saw, against the
#    bitmap's pixel bytes. The aims: at most twice quillet's time, and no
#    more memory than the pixel bytes and a few MiB.
# 2. KiCad 9 on the two 30 mm pictures: how long pcbnew.LoadBoard takes for
#    a board holding the footprint, and kicad-cli's design rules check of
#    it, against the board quillet-to-kicad makes of quillet's PCB file of
#    the same bitmap (and the violations each gets).
#
# Prints Markdown tables. Needs /usr/bin/time, KiCad 9 (kicad-cli and its
# pcbnew module) and pcb-rnd. Environment: BUILD_DIR (default build-bench),
# BENCH_DIR (default $BUILD_DIR/footprint-run; about 3 GB free), REPEAT.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/footprint-run}
REPEAT=${REPEAT:-5}
python=/usr/bin/python3  # the python of Debian's kicad

. scripts/bench-programs.sh
STATS=$BENCH_DIR/time.txt

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

# The median seconds and highest peak KiB of REPEAT runs of a command.
timed() {
  local runs=() rss=0
  for _ in $(seq "$REPEAT"); do
    /usr/bin/time -f '%e %M' -o "$STATS" "$@" </dev/null >/dev/null 2>&1 || { echo "bench: failed: $*" >&2; exit 2; }
    read -r seconds kb <"$STATS"
    runs+=("$seconds")
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  echo "$(median "${runs[@]}") $rss"
}

echo "Generating bitmaps in $BENCH_DIR ..." >&2
"$GENERATE" noise 16384 4096 "$BENCH_DIR/noise-16384x4096.bmp"
"$GENERATE" lettering 1181 1181 "$BENCH_DIR/logo-1181.bmp"
"$GENERATE" noise 1181 1181 "$BENCH_DIR/noise-1181.bmp"

CASES=(
  "noise-16384x4096.bmp|dithered noise 16384 x 4096 (416 x 104 mm)"
  "logo-1181.bmp|lettering 1181 x 1181, a 30 mm logo"
  "noise-1181.bmp|dithered noise 1181 x 1181, a 30 mm picture"
)

CPU=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo "Machine: $(nproc) CPUs, $CPU, $(uname -sr); $REPEAT runs each, 1000 dpi, attribute 0, layer 1"
echo
echo "| Bitmap | pixel MiB | quillet s | quillet MiB | footprint s | footprint MiB | .kicad_mod MB | time ratio |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
for entry in "${CASES[@]}"; do
  IFS='|' read -r file what <<<"$entry"
  bitmap=$BENCH_DIR/$file
  echo "Running $what ..." >&2
  read -r quillet_s quillet_kb < <(timed bash -c 'rm -f "$2"; exec "$1" "$3" "$2" 1000 1000 0 1' _ \
    "$QUILLET" "$BENCH_DIR/out.pcb" "$bitmap")
  read -r footprint_s footprint_kb < <(timed "$FOOTPRINT" "$bitmap" "$BENCH_DIR/out.kicad_mod" 1000 1000 0 1)
  pixels_kb=$(( $(stat -c %s "$bitmap") / 1024 ))
  mb=$(awk -v b="$(stat -c %s "$BENCH_DIR/out.kicad_mod")" 'BEGIN { printf "%.1f", b / 1e6 }')
  # /usr/bin/time counts hundredths: too coarse for a ratio of the smallest.
  ratio=$(awk -v a="$footprint_s" -v b="$quillet_s" 'BEGIN { if (b < 0.05) print "-"; else printf "%.1f", a / b }')
  echo "| $what | $(mib "$pixels_kb") | $quillet_s | $(mib "$quillet_kb") | $footprint_s | $(mib "$footprint_kb") | $mb | $ratio |"
done
rm -f "$BENCH_DIR/out.pcb" "$BENCH_DIR/out.kicad_mod"

# A board of 40 x 40 mm with the art in its middle, as a footprint or as
# quillet-to-kicad's tracks appended, then loaded and checked.
board_with_footprint() {  # footprint library, name, board
  "$python" - "$@" <<'PYTHON' 2>/dev/null
import sys, pcbnew
sys.path.insert(0, "tests/kicad")
from kicad_board import add_outline
library, name, path = sys.argv[1:]
board = pcbnew.BOARD()
footprint = pcbnew.FootprintLoad(library, name)
footprint.SetReference("G1")
board.Add(footprint)
footprint.SetPosition(pcbnew.VECTOR2I_MM(20, 20))
add_outline(board, 0, 0, 40, 40)
pcbnew.SaveBoard(path, board)
PYTHON
}

load_seconds() {
  "$python" -c '
import sys, time, pcbnew
start = time.perf_counter()
pcbnew.LoadBoard(sys.argv[1])
print("%.2f" % (time.perf_counter() - start))' "$1" 2>/dev/null
}

# Seconds and peak MiB of kicad-cli's design rules check, and its count of
# violations and unconnected items.
drc() {
  local report=$BENCH_DIR/drc.json
  /usr/bin/time -f '%e %M' -o "$STATS" kicad-cli pcb drc --format json --severity-all --output "$report" "$1" \
    >/dev/null 2>&1
  read -r seconds kb <"$STATS"
  count=$("$python" -c 'import json, sys; r = json.load(open(sys.argv[1])); print(len(r["violations"]) + len(r["unconnected_items"]))' "$report")
  echo "$seconds $(mib "$kb") $count"
}

echo
echo "KiCad $("$python" -c 'import pcbnew; print(pcbnew.Version())' 2>/dev/null):"
echo
echo "| Picture (30 mm, 1000 dpi) | As | items | LoadBoard s | DRC s | DRC MiB | DRC violations |"
echo "|---|---|---:|---:|---:|---:|---:|"
for entry in "logo-1181|the 30 mm logo" "noise-1181|the 30 mm dithered picture"; do
  IFS='|' read -r name what <<<"$entry"
  bitmap=$BENCH_DIR/$name.bmp
  library=$BENCH_DIR/art.pretty
  mkdir -p "$library"
  "$FOOTPRINT" "$bitmap" "$library/$name.kicad_mod" 1000 1000 0 1
  polygons=$(grep -c 'fp_poly' "$library/$name.kicad_mod")
  board_with_footprint "$library" "$name" "$BENCH_DIR/$name-footprint.kicad_pcb"
  read -r drc_s drc_mib violations < <(drc "$BENCH_DIR/$name-footprint.kicad_pcb")
  echo "| $what | footprint | $polygons polygons | $(load_seconds "$BENCH_DIR/$name-footprint.kicad_pcb") | $drc_s | $drc_mib | $violations |"
  rm -f "$BENCH_DIR/$name.pcb" "$BENCH_DIR/$name-tracks.kicad_pcb"
  "$QUILLET" "$bitmap" "$BENCH_DIR/$name.pcb" 1000 1000 0 1 </dev/null >/dev/null 2>&1
  "$TO_KICAD" "$BENCH_DIR/$name.pcb" "$BENCH_DIR/$name-tracks.kicad_pcb"
  tracks=$(grep -c '^FT' "$BENCH_DIR/$name.pcb")
  read -r drc_s drc_mib violations < <(drc "$BENCH_DIR/$name-tracks.kicad_pcb")
  echo "| $what | quillet-to-kicad | $tracks tracks | $(load_seconds "$BENCH_DIR/$name-tracks.kicad_pcb") | $drc_s | $drc_mib | $violations |"
done
