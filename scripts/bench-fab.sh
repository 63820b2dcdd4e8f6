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
# shared machine are not. Then times whole conversions, file flushed to the
# disk included, with the measure and without it (quillet-bench-convert),
# REPEAT times each in turn, and gives the medians and what the measure
# adds to them.
#
# Prints a Markdown table and checks the aim, the measure at most a tenth of
# the conversion, both ways: its instructions against the rest's, and the
# median time it adds against the median conversion without it. Exits 1
# when either is missed.
#
# Environment: BUILD_DIR (default build-bench), BENCH_DIR (default
# $BUILD_DIR/bench-run; about 1 GB free), REPEAT (default 9).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/bench-run}
REPEAT=${REPEAT:-9}

if ! command -v valgrind >/dev/null; then
  echo "bench-fab: valgrind is missing; install the Debian package 'valgrind'" >&2
  exit 2
fi

. scripts/bench-programs.sh
cmake --build "$BUILD_DIR" --target quillet-bench-convert -j"$(nproc)" >/dev/null
CONVERT_TIMED=$(realpath "$BUILD_DIR/bench/quillet-bench-convert")
PCB="$BENCH_DIR/fab-out.pcb"
OUT="$BENCH_DIR/callgrind.out"

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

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

# Times conversions with the measure and without it, REPEAT times each in
# turn (so that a slow spell of the machine falls on both), and sets
# WITH_S and WITHOUT_S to the median seconds.
time_both() {
  local with=() without=() s
  for _ in $(seq "$REPEAT"); do
    for how in measure plain; do
      rm -f "$PCB"
      sync
      s=$("$CONVERT_TIMED" "$how" "$@" 2>&1 >/dev/null) || {
        echo "bench-fab: failed: $CONVERT_TIMED $how $*" >&2
        exit 2
      }
      if [ "$how" = measure ]; then with+=("$s"); else without+=("$s"); fi
    done
  done
  WITH_S=$(median "${with[@]}")
  WITHOUT_S=$(median "${without[@]}")
}

echo "Generating bitmaps in $BENCH_DIR ..." >&2
"$GENERATE" noise 16384 4096 "$BENCH_DIR/noise-16384x4096.bmp"
"$GENERATE" lettering 20000 20000 "$BENCH_DIR/lettering-20000x20000.bmp"
"$GENERATE" noise 65535 512 "$BENCH_DIR/noise-65535x512.bmp"
"$GENERATE" lettering 16384 100000 "$BENCH_DIR/lettering-16384x100000.bmp"

# name|file|what|quillet's arguments|quillet-bench-convert's (dpi,
# attribute, skew)
CASES=(
  "a|noise-16384x4096.bmp|dithered noise 16384 x 4096|1000 1000|1000 0 0"
  "b|noise-16384x4096.bmp|the same, skew 0.25, attribute 3|300 300 3 1 0.25|300 3 0.25"
  "c|lettering-20000x20000.bmp|lettering 20000 x 20000|1000 1000|1000 0 0"
  "d|noise-65535x512.bmp|dithered noise 65535 x 512|1000 1000|1000 0 0"
  "m2|lettering-16384x100000.bmp|lettering 16384 x 100000|1000 1000|1000 0 0"
)

CPU=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
FS=$(df -T "$BENCH_DIR" | awk 'NR == 2 { print $2 }')
echo "Machine: $(nproc) CPUs, $CPU, $FS file system, $(uname -sr); times are medians of $REPEAT runs"
echo
echo "| Case | Bitmap | Arguments | Whole program, instructions | In the measure | The rest (the conversion) | Measure / conversion | Conversion with the measure s | Without s | Time added |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|"

failed=0
verdicts=()
judge() {  # judge NAME WHAT PERCENT
  if awk -v s="$3" 'BEGIN { exit !(s <= 10) }'; then
    verdicts+=("- ($1) $2: $3 %, at most 10 %: met")
  else
    verdicts+=("- ($1) $2: $3 %, at most 10 %: MISSED")
    failed=1
  fi
}
for entry in "${CASES[@]}"; do
  IFS='|' read -r name file what args timed <<<"$entry"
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
  time_both "$bitmap" "$PCB" $timed
  added=$(awk -v a="$WITH_S" -v b="$WITHOUT_S" 'BEGIN { printf "%.1f", 100 * (a - b) / b }')
  printf '| (%s) | %s | `%s` | %s | %s | %s | %s %% | %.3f | %.3f | %s %% |\n' "$name" "$what" "$args" "$whole" \
    "$inside" "$rest" "$share" "$WITH_S" "$WITHOUT_S" "$added"
  judge "$name" "the measure's instructions against the rest's" "$share"
  judge "$name" "the median time it adds to a conversion" "$added"
done
rm -f "$PCB" "$OUT"
echo
printf '%s\n' "${verdicts[@]}"
exit "$failed"
