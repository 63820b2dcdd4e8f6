#!/usr/bin/env bash
# The browser version against the native program, run by hand (not in CI):
#
#   bash scripts/bench-web.sh        # REPEAT=9 for more runs
#
# Converts one dithered-noise bitmap of 16384 x 820 pixels (about 95 MB of
# records) REPEAT times (default 7) with the native program of a Release
# build and with quillet.run in headless Chromium (bench/web_speed.py), and
# prints the medians and their ratio. The aim is at most 3 times the native
# time; exits 1 when it is missed.
#
# Environment: BUILD_DIR (default build-bench), WEB_BUILD_DIR (default
# build-web), REPEAT.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
WEB_BUILD_DIR=${WEB_BUILD_DIR:-build-web}
REPEAT=${REPEAT:-7}

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target quillet quillet-bench-bitmap -j"$(nproc)" >/dev/null
BUILD_DIR=$WEB_BUILD_DIR bash scripts/build-web.sh >/dev/null
run=$(realpath "$BUILD_DIR")/web-run
mkdir -p "$run"
"$BUILD_DIR/bench/quillet-bench-bitmap" noise 16384 820 "$run/noise.bmp"
args=(1000 1000)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

native=$(realpath "$BUILD_DIR/cli/quillet")
for _ in $(seq "$REPEAT"); do
  rm -f "$run/noise.pcb"
  start=$(date +%s%N)
  (cd "$run" && "$native" noise.bmp noise.pcb "${args[@]}" >/dev/null)
  echo "$(( $(date +%s%N) - start ))" | awk '{ printf "%.3f\n", $1 / 1e9 }'
done >"$run/native.txt"
bytes=$(stat -c %s "$run/noise.pcb")

/usr/bin/python3 bench/web_speed.py "$WEB_BUILD_DIR/quillet.html" "$run/noise.bmp" "$run/noise.pcb" \
  "$REPEAT" noise.bmp noise.pcb "${args[@]}" >"$run/web.txt"

native_s=$(median <"$run/native.txt")
web_s=$(median <"$run/web.txt")
ratio=$(awk -v w="$web_s" -v n="$native_s" 'BEGIN { printf "%.2f", w / n }')
echo "| Program | Bitmap | Arguments | Output bytes | Median s | Fastest s | Browser / native |"
echo "|---|---|---|---:|---:|---:|---:|"
echo "| native | dithered noise 16384 x 820 | \`${args[*]}\` | $bytes | $native_s | $(sort -n "$run/native.txt" | head -1) | |"
echo "| quillet.html in Chromium | the same | the same | $bytes | $web_s | $(sort -n "$run/web.txt" | head -1) | $ratio |"
awk -v r="$ratio" 'BEGIN { exit !(r <= 3) }' || { echo "the browser takes more than 3 times the native time" >&2; exit 1; }
