#!/usr/bin/env bash
# The browser version: builds build-web/quillet.html with emscripten and
# tests the page in headless Chromium against the Linux program of stage 10
# (build/), on the same bitmaps, arguments and piped input.
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${QUILLET_LINUX_BUILD:-build}  # stage 10's build; another one for a trial run

# Debian's python3-selenium belongs to Debian's python, whatever python3
# comes first on PATH.
python=/usr/bin/python3
missing=()
[ -n "${QUILLET_CHROMIUM:-}" ] || command -v chromium >/dev/null || missing+=(chromium)
[ -n "${QUILLET_CHROMEDRIVER:-}" ] || command -v chromedriver >/dev/null || missing+=(chromium-driver)
"$python" -c 'import selenium' 2>/dev/null || missing+=(python3-selenium)
"$python" -c 'import PIL' 2>/dev/null || missing+=(python3-pil)  # the pictures of the page's tests
bash scripts/install-packages.sh ${missing[@]+"${missing[@]}"}

echo "--- building build-web/quillet.html"
bash scripts/build-web.sh

echo "--- the Linux program and the test bitmaps in $linux/"
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
fi
cmake --build "$linux" -j"$(nproc)" --target quillet quillet-picture quillet-footprint web_test_bitmaps

echo "--- the page in headless Chromium"
"$python" tests/web/test_page.py --page build-web/quillet.html --program "$linux/cli/quillet" \
  --bitmaps "$linux/tests/web/web_test_bitmaps"
echo "--- browser tests passed"
