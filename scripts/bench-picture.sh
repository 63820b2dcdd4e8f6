#!/usr/bin/env bash
# The picture benchmark, run by hand (not part of CI):
#
#   bash scripts/bench-picture.sh
#
# Builds quillet-picture and the photo generator in Release, writes a
# photo-like PNG of 24 megapixels (6000 x 4000, as a camera's) and one of
# 1181 x 886, and runs quillet-picture on them REPEAT times (default 3):
# thresholded at its own size, resampled to 30 mm and to 300 mm at 1000 dpi,
# and screened at 30 mm. Prints a Markdown table of the median time, the
# highest peak resident memory (/usr/bin/time -v), and the FT records of
# quillet's file of each BMP at 1000 dpi.
#
# Environment: BUILD_DIR (default build-bench), BENCH_DIR (default
# $BUILD_DIR/bench-picture), REPEAT (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/bench-picture}
REPEAT=${REPEAT:-3}
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing; install the Debian package 'time'" >&2; exit 2; }

. scripts/bench-programs.sh
"$GENERATE_PICTURE" "$BENCH_DIR/camera.png" 6000 4000
"$GENERATE_PICTURE" "$BENCH_DIR/small.png" 1181 886

echo "| Picture | quillet-picture options | s | MiB | BMP pixels | FT records |"
echo "|---|---|---:|---:|---|---:|"
run_case() {  # picture, label, options...
  local picture=$1 label=$2
  shift 2
  local times=() memory=0
  for _ in $(seq "$REPEAT"); do
    /usr/bin/time -v "$PICTURE" "$@" "$BENCH_DIR/$picture" "$BENCH_DIR/out.bmp" 2>"$BENCH_DIR/time.txt"
    times+=("$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$BENCH_DIR/time.txt" |
               awk -F: '{ print ($1 * 60) + $2 }')")
    local kb
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$BENCH_DIR/time.txt")
    [ "$kb" -gt "$memory" ] && memory=$kb
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
  local size
  size=$(od -An -t u4 -j 18 -N 8 "$BENCH_DIR/out.bmp" | awk '{ print $1 " x " $2 }')
  rm -f "$BENCH_DIR/out.pcb"
  "$QUILLET" "$BENCH_DIR/out.bmp" "$BENCH_DIR/out.pcb" 1000 1000 0 1 >/dev/null 2>&1 </dev/null
  local records
  records=$(grep -c '^FT' "$BENCH_DIR/out.pcb" || true)
  printf '| %s | %s | %.2f | %.1f | %s | %s |\n' "$picture" "$label" "$median" "$(echo "$memory / 1024" | bc -l)" \
    "$size" "$records"
}
run_case camera.png "(its own size)"
run_case camera.png "--width 30mm" --width 30mm
run_case camera.png "--width 300mm" --width 300mm
run_case camera.png "--halftone --width 30mm" --halftone --width 30mm
run_case small.png "--halftone" --halftone
