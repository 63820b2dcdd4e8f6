#!/usr/bin/env bash
# The browser version against the native program, run by hand (not in CI):
#
#   bash scripts/bench-web.sh        # REPEAT=9 for more runs
#
# Two bitmaps of dithered noise, each converted at 1000 dpi REPEAT times
# (default 7) by the native program of a Release build and in headless
# Chromium, one after the other in the same run:
#
# - 16384 x 820 pixels (about 95 MB of records) and 8000 x 8000 (about 16
#   million records, 467 MB): quillet.run, from the call to the settled
#   promise (bench/web_speed.py), against the native program from the start
#   of its process to its end. The page's file is checked against the
#   native one.
# - 8000 x 8000 on the page itself (bench/web_page_speed.py), PAGE_REPEAT
#   times (default 3): from the click on Convert to the result and to the
#   first picture drawn in full, and to the Download link offered (the
#   run's end); the main thread's long tasks (Chromium's
#   long-task observer) from the click to 1 s after the picture; each zoom
#   and pan step.
#
# Prints the tables of docs/performance.md and checks the aims: quillet.run
# at most 3 times the native time on the small bitmap (where starting the
# worker and the program weighs most) and 2 times on the large one, the
# click to the result and the first picture at most 2 times the native
# time, no long task over 100 ms, no zoom or pan step over 50 ms.
# Exits 1 when an aim is missed (after printing everything).
#
# Environment: BUILD_DIR (default build-bench), WEB_BUILD_DIR (default
# build-web), REPEAT, PAGE_REPEAT.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
WEB_BUILD_DIR=${WEB_BUILD_DIR:-build-web}
REPEAT=${REPEAT:-7}
PAGE_REPEAT=${PAGE_REPEAT:-3}

BENCH_DIR=$BUILD_DIR/web-run
. scripts/bench-programs.sh
BUILD_DIR=$WEB_BUILD_DIR bash scripts/build-web.sh >/dev/null
run=$BENCH_DIR
native=$QUILLET
args=(1000 1000)
missed=()

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n | head -1; }

# native <name>: REPEAT timed conversions of <name>.bmp, in seconds.
native_times() {
  for _ in $(seq "$REPEAT"); do
    rm -f "$run/$1.pcb"
    start=$(date +%s%N)
    (cd "$run" && "$native" "$1.bmp" "$1.pcb" "${args[@]}" >/dev/null 2>&1)
    echo "$(( $(date +%s%N) - start ))" | awk '{ printf "%.3f\n", $1 / 1e9 }'
  done
}

echo "| Program | Bitmap | Arguments | Output bytes | Median s | Fastest s | Browser / native |"
echo "|---|---|---|---:|---:|---:|---:|"
for size in "16384 820 3" "8000 8000 2"; do
  set -- $size
  name=noise-$1x$2
  [ -f "$run/$name.bmp" ] || "$GENERATE" noise "$1" "$2" "$run/$name.bmp"
  native_times "$name" >"$run/$name-native.txt"
  bytes=$(stat -c %s "$run/$name.pcb")
  /usr/bin/python3 bench/web_speed.py "$WEB_BUILD_DIR/quillet.html" "$run/$name.bmp" "$run/$name.pcb" \
    "$REPEAT" "$name.bmp" "$name.pcb" "${args[@]}" >"$run/$name-web.txt"
  native_s=$(median <"$run/$name-native.txt")
  web_s=$(median <"$run/$name-web.txt")
  ratio=$(awk -v w="$web_s" -v n="$native_s" 'BEGIN { printf "%.2f", w / n }')
  echo "| native | dithered noise $1 x $2 | \`${args[*]}\` | $bytes | $native_s | $(fastest <"$run/$name-native.txt") | |"
  echo "| quillet.run in Chromium | the same | the same | $bytes | $web_s | $(fastest <"$run/$name-web.txt") | $ratio |"
  awk -v r="$ratio" -v aim="$3" 'BEGIN { exit !(r <= aim) }' ||
    missed+=("quillet.run on $1 x $2 takes $ratio times the native time")
done

# The page, on the large bitmap, with the native time of this run.
name=noise-8000x8000
/usr/bin/python3 bench/web_page_speed.py "$WEB_BUILD_DIR/quillet.html" "$run/$name.bmp" "$PAGE_REPEAT" \
  "${args[@]}" >"$run/page.jsonl"
native_times "$name" >"$run/$name-native-page.txt"
native_ms=$(cat "$run/$name-native.txt" "$run/$name-native-page.txt" | median | awk '{ printf "%d", $1 * 1000 }')
echo
/usr/bin/python3 - "$run/page.jsonl" "$native_ms" <<'EOF' || missed+=("the page misses an aim (above)")
import json, statistics, sys
runs = [json.loads(line) for line in open(sys.argv[1])]
native = int(sys.argv[2])
med = lambda values: statistics.median(values) if values else 0
result, picture = med([r["result"] for r in runs]), med([r["picture"] for r in runs])
download = med([r.get("download", r["picture"]) for r in runs])
longest = [max([d for _, d in r["longtasks"]] or [0]) for r in runs]
steps = {k: [t for r in runs for t in r[k]] for k in ("zoom", "pan")}
print("| 8000 x 8000 noise at 1000 dpi on the page, %d clicks | Median ms | Aim |" % len(runs))
print("|---|---:|---|")
print("| native program, this run | %d | |" % native)
print("| click to result | %d (%.2f x native) | |" % (result, result / native))
print("| click to first picture | %d (%.2f x native) | 2 x native |" % (picture, picture / native))
print("| click to the Download link | %d (%.2f x native) | |" % (download, download / native))
print("| longest main-thread task, click to 1 s after the picture | %d (longest of all %d; %s tasks over 100 ms a click) "
      "| 100 |" % (med(longest), max(longest), "/".join(str(sum(d > 100 for _, d in r["longtasks"])) for r in runs)))
for k in ("zoom", "pan"):
    print("| %s step | %d (slowest %d) | 50 |" % (k, med(steps[k]), max(steps[k] or [0])))
phases = runs[len(runs) // 2]["phases"]
print("\nStatus line of the median click, ms after it: " + "; ".join("%d %s" % (t, text) for t, text in phases))
sys.exit(0 if picture <= 2 * native and max(longest) <= 100 and max(steps["zoom"] + steps["pan"]) <= 50 else 1)
EOF

for miss in ${missed[@]+"${missed[@]}"}; do echo "aim missed: $miss" >&2; done
[ ${#missed[@]} -eq 0 ]
