#!/usr/bin/env bash
# How large a board KiCad takes: dithered noise converted by quillet to some
# 10 thousand, 100 thousand and a million tracks on top copper, made into
# KiCad boards by quillet-to-kicad, and each loaded by KiCad's pcbnew
# Python module. Run by hand (not part of CI); prints a Markdown table of
# the times and the peak memory of pcbnew.LoadBoard, REPEAT runs each
# (default 3, the median given).
#
# Needs kicad, pcb-rnd (pcb-rnd-core, pcb-rnd-io-alien) and /usr/bin/time.
# Environment: BUILD_DIR (default build-bench), BENCH_DIR (default
# $BUILD_DIR/kicad-run), REPEAT.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/kicad-run}
REPEAT=${REPEAT:-3}
python=/usr/bin/python3  # the python of Debian's kicad

. scripts/bench-programs.sh

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One LoadBoard in a fresh python; prints its seconds and the tracks found.
load_board() {
  "$python" -c '
import sys, time, pcbnew
start = time.perf_counter()
board = pcbnew.LoadBoard(sys.argv[1])
seconds = time.perf_counter() - start
print("%.2f %d" % (seconds, len(board.GetTracks())))' "$1"
}

echo "| Bitmap (1000 dpi) | FT records | .kicad_pcb MB | quillet-to-kicad s | LoadBoard s | tracks loaded | peak RSS MiB |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for size in 400x110 1000x440 2000x2200; do
  width=${size%x*} height=${size#*x}
  bitmap=$BENCH_DIR/noise-$size.bmp
  pcb=$BENCH_DIR/noise-$size.pcb
  board=$BENCH_DIR/noise-$size.kicad_pcb
  "$GENERATE" noise "$width" "$height" "$bitmap"
  rm -f "$pcb" "$board"
  "$QUILLET" "$bitmap" "$pcb" 1000 1000 0 1 </dev/null >/dev/null 2>&1
  records=$(grep -c '^FT' "$pcb")
  start=$(date +%s%N)
  "$TO_KICAD" "$pcb" "$board"
  convert_s=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.1f", ns / 1e9 }')
  times=() rss=0 tracks=0
  for _ in $(seq "$REPEAT"); do
    /usr/bin/time -f '%M' -o "$BENCH_DIR/rss" bash -c "$(declare -f load_board); python=$python load_board '$board'" \
      >"$BENCH_DIR/load"
    read -r seconds tracks <"$BENCH_DIR/load"
    times+=("$seconds")
    kb=$(tail -1 "$BENCH_DIR/rss")
    [ "$kb" -gt "$rss" ] && rss=$kb
  done
  mb=$(awk -v b="$(stat -c %s "$board")" 'BEGIN { printf "%.1f", b / 1e6 }')
  echo "| noise $width x $height | $records | $mb | $convert_s | $(median "${times[@]}") | $tracks | $(awk -v kb="$rss" 'BEGIN { printf "%.0f", kb / 1024 }') |"
done
