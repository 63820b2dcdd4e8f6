#!/usr/bin/env bash
# What the disc measure costs inside a conversion, run by hand (not part of
# CI):
#
#   bash scripts/bench-fab.sh
#
# For each bitmap of the conversion benchmark (scripts/bench.sh), counts the
# instructions of the whole program `quillet X.bmp out.pcb ARGS` with
# valgrind's callgrind, and those spent inside the measure (its start, its
# rows and its finish); the conversion is the rest. Instruction counts are
# the same from run to run, whatever else the machine does, which times on a
# shared machine are not. Then times the measure alone on the bitmap held in
# memory (quillet-bench-fab, the fastest of REPEAT runs) against the whole
# conversion's fastest run, file flushed to the disk included.
#
# Prints a Markdown table and checks the aim: the measure costs at most a
# tenth of the conversion (its instructions against the rest's). Exits 1
# when the aim is missed.
#
# Environment: BUILD_DIR (default build-bench), BENCH_DIR (default
# $BUILD_DIR/bench-run; about 1 GB free), REPEAT (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/bench-run}
REPEAT=${REPEAT:-5}

if ! command -v valgrind >/dev/null; then
  echo "bench-fab: valgrind is missing; install the Debian package 'valgrind'" >&2
  exit 2
fi

. scripts/bench-programs.sh
cmake --build "$BUILD_DIR" --target quillet-bench-fab -j"$(nproc)" >/dev/null
MEASURE_ALONE=$(realpath "$BUILD_DIR/bench/quillet-bench-fab")
PCB="$BENCH_DIR/fab-out.pcb"
OUT="$BENCH_DIR/callgrind.out"

# The instructions callgrind counted, with its options "$1" (a word).
counted() {
  local toggle=$1
  shift
  rm -f "$PCB" "$OUT"
  # shellcheck disable=SC2086  # no toggle is no word
  valgrind --tool=callgrind --callgrind-out-file="$OUT" $toggle "$@" </dev/null >/dev/null 2>&1 || {
    echo "bench-fab: failed under valgrind: $*" >&2
    exit 2
  }
  awk '/^(summary|totals):/ { print $2; exit }' "$OUT"
}

# The fastest of REPEAT runs of a command, in nanoseconds.
fastest() {
  local best=0 start end
  for _ in $(seq "$REPEAT"); do
    rm -f "$PCB"
    sync
    start=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1
    end=$(date +%s%N)
    if [ "$best" -eq 0 ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

# The measure alone prints its own time, which leaves out reading the file.
measure_alone_ns() {
  local best=0 ns
  for _ in $(seq "$REPEAT"); do
    ns=$("$MEASURE_ALONE" "$@" | awk '{ printf "%.0f", $(NF - 1) * 1e9 }')
    if [ "$best" -eq 0 ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  echo "$best"
}

echo "Generating bitmaps in $BENCH_DIR ..." >&2
"$GENERATE" noise 16384 4096 "$BENCH_DIR/noise-16384x4096.bmp"
"$GENERATE" lettering 20000 20000 "$BENCH_DIR/lettering-20000x20000.bmp"
"$GENERATE" noise 65535 512 "$BENCH_DIR/noise-65535x512.bmp"
"$GENERATE" lettering 16384 100000 "$BENCH_DIR/lettering-16384x100000.bmp"

# name|file|what|quillet's arguments|the discs of the measure alone, in
# pixels across and down (5 mils at the resolution: 5 pixels at 1000 dpi,
# 2 at 300)
CASES=(
  "a|noise-16384x4096.bmp|dithered noise 16384 x 4096|1000 1000|5 5"
  "b|noise-16384x4096.bmp|the same, skew 0.25, attribute 3|300 300 3 1 0.25|2 2"
  "c|lettering-20000x20000.bmp|lettering 20000 x 20000|1000 1000|5 5"
  "d|noise-65535x512.bmp|dithered noise 65535 x 512|1000 1000|5 5"
  "m2|lettering-16384x100000.bmp|lettering 16384 x 100000|1000 1000|5 5"
)

CPU=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo "Machine: $(nproc) CPUs, $CPU, $(uname -sr); times are the fastest of $REPEAT runs"
echo
echo "| Case | Bitmap | Arguments | Whole program, instructions | In the measure | The rest (the conversion) | Measure / conversion | Conversion s | Measure alone s |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|"

failed=0
verdicts=()
for entry in "${CASES[@]}"; do
  IFS='|' read -r name file what args discs <<<"$entry"
  echo "Running ($name) $what ..." >&2
  bitmap="$BENCH_DIR/$file"
  # shellcheck disable=SC2086  # the arguments are separate words
  whole=$(counted "" "$QUILLET" "$bitmap" "$PCB" $args)
  # shellcheck disable=SC2086
  inside=$(counted "--toggle-collect=startFabMeasure* --toggle-collect=measureFabRow* --toggle-collect=finishFabMeasure*" \
    "$QUILLET" "$bitmap" "$PCB" $args)
  rest=$((whole - inside))
  share=$(awk -v a="$inside" -v b="$rest" 'BEGIN { printf "%.1f", 100 * a / b }')
  # shellcheck disable=SC2086
  conversion=$(fastest "$QUILLET" "$bitmap" "$PCB" $args)
  # Attributes 0 and 3 both draw the 0 bits (3 mirrors the drawing, which
  # the measure alone leaves as it is).
  read -r across _ <<<"$discs"
  alone=$(measure_alone_ns "$bitmap" "$across" "$across" 0)
  printf '| (%s) | %s | `%s` | %s | %s | %s | %s %% | %.3f | %.3f |\n' "$name" "$what" "$args" "$whole" "$inside" \
    "$rest" "$share" "$(awk -v n="$conversion" 'BEGIN { print n / 1e9 }')" "$(awk -v n="$alone" 'BEGIN { print n / 1e9 }')"
  if awk -v s="$share" 'BEGIN { exit !(s <= 10) }'; then
    verdicts+=("- ($name) the measure is $share % of the conversion's instructions, at most 10 %: met")
  else
    verdicts+=("- ($name) the measure is $share % of the conversion's instructions, at most 10 %: MISSED")
    failed=1
  fi
done
rm -f "$PCB" "$OUT"
echo
printf '%s\n' "${verdicts[@]}"
exit "$failed"
