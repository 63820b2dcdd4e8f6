#!/usr/bin/env bash
# The conversion benchmark, run by hand (not part of CI):
#
#   bash scripts/bench.sh
#
# Builds quillet and the bitmap generator in Release, generates the bitmaps,
# converts each one and, right after it, writes the same number of bytes to
# a new file in the same directory with `dd bs=1M`, flushed to the disk
# (conv=fdatasync) and renamed over the previous output, as quillet puts its
# file in place, REPEAT times (default 5) in turn; and the same without the
# flush, for what the flush costs. The table gives the median of each and the ratio of the medians,
# and, since a shared machine slows single runs at random, also the ratio of
# the fastest runs. Peak resident memory is the highest that /usr/bin/time -v
# saw. Prints a Markdown table and checks the targets:
# conversion / write <= 1.5 for cases (a) and (b), peak memory under 16 MiB
# everywhere, and no more memory for 100000 rows than for 1000 (both
# bitmaps are 16384 pixels wide, so that 1000 rows already fill the row block
# and the output buffer).
# Exits 1 when a target is missed.
#
# Environment: BUILD_DIR (default build-bench), BENCH_DIR (where the bitmaps
# and outputs go; default $BUILD_DIR/bench-run; it needs about 2 GB free),
# REPEAT (default 5).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build-bench}
BENCH_DIR=${BENCH_DIR:-$BUILD_DIR/bench-run}
REPEAT=${REPEAT:-5}

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench: /usr/bin/time is missing; install the Debian package 'time'" >&2
    exit 2
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
fi

. scripts/bench-programs.sh
PCB="$BENCH_DIR/out.pcb"
DD_OUT="$BENCH_DIR/dd.out"
DD_PART="$BENCH_DIR/dd.part"
STATS="$BENCH_DIR/time.txt"

now_ns() { date +%s%N; }

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Runs one command under /usr/bin/time -v after a sync, so that writeback of
# earlier output does not land in this measurement. Sets ELAPSED_NS and RSS_KB.
measure() {
  sync
  local start end
  start=$(now_ns)
  /usr/bin/time -v -o "$STATS" "$@" </dev/null >/dev/null 2>"$BENCH_DIR/stderr.txt" || {
    echo "bench: failed: $*" >&2
    cat "$BENCH_DIR/stderr.txt" >&2
    exit 2
  }
  end=$(now_ns)
  ELAPSED_NS=$((end - start))
  RSS_KB=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$STATS")
}

# Converts one bitmap REPEAT times, each followed by a dd of the same byte
# count, flushed and renamed, and one not flushed. Sets CONV_NS, DD_NS,
# RAW_NS (medians), CONV_BEST_NS, DD_BEST_NS, RSS_KB (the highest seen) and
# BYTES.
bench_case() {
  local bitmap=$1
  shift
  local conv_runs=() dd_runs=() raw_runs=() rss=0
  for _ in $(seq "$REPEAT"); do
    rm -f "$PCB"
    measure "$QUILLET" "$bitmap" "$PCB" "$@"
    conv_runs+=("$ELAPSED_NS")
    [ "$RSS_KB" -gt "$rss" ] && rss=$RSS_KB
    BYTES=$(stat -c %s "$PCB")
    if [ "$(tail -c 7 "$PCB" | od -An -c | tr -d ' ')" != 'ENDPCB\0' ]; then
      echo "bench: $bitmap: the PCB file does not end with ENDPCB" >&2
      exit 2
    fi
    rm -f "$PCB" "$DD_OUT" "$DD_PART"
    : >"$DD_OUT"
    measure sh -c 'dd if=/dev/zero of="$1" bs=1M iflag=count_bytes count="$2" conv=fdatasync status=none &&
      mv -f "$1" "$3"' sh "$DD_PART" "$BYTES" "$DD_OUT"
    dd_runs+=("$ELAPSED_NS")
    rm -f "$DD_OUT"
    measure dd if=/dev/zero of="$DD_OUT" bs=1M iflag=count_bytes count="$BYTES"
    raw_runs+=("$ELAPSED_NS")
    rm -f "$DD_OUT"
  done
  CONV_NS=$(median "${conv_runs[@]}")
  DD_NS=$(median "${dd_runs[@]}")
  RAW_NS=$(median "${raw_runs[@]}")
  CONV_BEST_NS=$(printf '%s\n' "${conv_runs[@]}" | sort -n | head -1)
  DD_BEST_NS=$(printf '%s\n' "${dd_runs[@]}" | sort -n | head -1)
  RSS_KB=$rss
}

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

echo "Generating bitmaps in $BENCH_DIR ..." >&2
"$GENERATE" noise 16384 4096 "$BENCH_DIR/noise-16384x4096.bmp"
"$GENERATE" lettering 20000 20000 "$BENCH_DIR/lettering-20000x20000.bmp"
"$GENERATE" noise 65535 512 "$BENCH_DIR/noise-65535x512.bmp"
"$GENERATE" lettering 16384 1000 "$BENCH_DIR/lettering-16384x1000.bmp"
"$GENERATE" lettering 16384 100000 "$BENCH_DIR/lettering-16384x100000.bmp"

CASES=(
  "a|noise-16384x4096.bmp|dithered noise 16384 x 4096|1000 1000"
  "b|noise-16384x4096.bmp|the same, skew 0.25, attribute 3|300 300 3 1 0.25"
  "c|lettering-20000x20000.bmp|lettering 20000 x 20000|1000 1000"
  "d|noise-65535x512.bmp|dithered noise 65535 x 512|1000 1000"
  "m1|lettering-16384x1000.bmp|lettering 16384 x 1000|1000 1000"
  "m2|lettering-16384x100000.bmp|lettering 16384 x 100000|1000 1000"
)

FS=$(df -T "$BENCH_DIR" | awk 'NR == 2 { print $2 }')
CPU=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
echo "Machine: $(nproc) CPUs, $CPU, $FS file system ($BENCH_DIR), $(uname -sr); $REPEAT runs each"
echo
echo "| Case | Bitmap | Arguments | Output bytes | Conversion s | Output MB/s | Peak RSS MiB | dd write, flush, rename s | Conversion / write | Fastest / fastest | dd without the flush s |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"

failed=0
declare -A RATIO BEST RSS
for entry in "${CASES[@]}"; do
  IFS='|' read -r name file what args <<<"$entry"
  echo "Running ($name) $what ..." >&2
  # shellcheck disable=SC2086  # the arguments are separate words
  bench_case "$BENCH_DIR/$file" $args
  RATIO[$name]=$(ratio "$CONV_NS" "$DD_NS")
  BEST[$name]=$(ratio "$CONV_BEST_NS" "$DD_BEST_NS")
  RSS[$name]=$RSS_KB
  rate=$(awk -v b="$BYTES" -v ns="$CONV_NS" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }')
  echo "| ($name) | $what | \`$args\` | $BYTES | $(seconds "$CONV_NS") | $rate | $(mib "$RSS_KB") | $(seconds "$DD_NS") | ${RATIO[$name]} | ${BEST[$name]} | $(seconds "$RAW_NS") |"
done

echo
for name in a b; do
  # Judged on the medians; the fastest runs are shown beside them.
  if awk -v r="${RATIO[$name]}" 'BEGIN { exit !(r <= 1.5) }'; then
    verdict=met
  else
    verdict=MISSED
    failed=1
  fi
  echo "- ($name) conversion / write ${RATIO[$name]} <= 1.5 (fastest runs: ${BEST[$name]}): $verdict"
done
highest=0
for name in "${!RSS[@]}"; do [ "${RSS[$name]}" -gt "$highest" ] && highest=${RSS[$name]}; done
if [ "$highest" -lt $((16 * 1024)) ]; then
  echo "- highest peak RSS $(mib "$highest") MiB < 16 MiB: met"
else
  echo "- highest peak RSS $(mib "$highest") MiB < 16 MiB: MISSED"
  failed=1
fi
# The kernel's peak RSS figure wanders by about 150 KiB from run to run even
# for `true`; a growth with the height would show as far more than that.
SPREAD_KB=256
if [ "${RSS[m2]}" -le $((RSS[m1] + SPREAD_KB)) ]; then
  verdict=met
else
  verdict=MISSED
  failed=1
fi
echo "- peak RSS for 100000 rows (${RSS[m2]} KiB) no higher than for 1000 rows (${RSS[m1]} KiB)," \
  "within the ${SPREAD_KB} KiB spread of the measurement: $verdict"
exit "$failed"
