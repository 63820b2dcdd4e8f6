#!/usr/bin/env bash
# Renders a bitmap next to pcb-rnd's rendering of what quillet makes of it,
# as one PNG: the bitmap on the left in its own colours, the top copper as
# pcb-rnd draws it on the right, both at the same scale.
#
#   scripts/render-example.sh [BMP] [RES] [ATTR] [OUT.png]
#
# Defaults: examples/quillet-logo.bmp at 250 dots per inch, attribute 4 (the
# 1 bits, black in that bitmap, are copper), docs/quillet-logo-side-by-side.png.
# Installs pcb-rnd when it is missing (needs root then). Builds quillet in
# $BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
bmp=${1:-examples/quillet-logo.bmp}
res=${2:-250}
attr=${3:-4}
out=${4:-docs/quillet-logo-side-by-side.png}

bash scripts/install-deps.sh
bash scripts/ci/05-install-pcb-rnd.sh >/dev/null
command -v python3 >/dev/null || { echo "python3 is needed to put the two pictures together" >&2; exit 1; }
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quillet -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/cli/quillet" "$bmp" "$work/example.pcb" "$res" "$res" "$attr" 1 </dev/null >/dev/null
scale=4  # PNG pixels per bitmap pixel
png_dpi=$(awk -v r="$res" -v s="$scale" 'BEGIN { printf "%d", r * s + 0.5 }')
if ! said=$(pcb-rnd -x png --dpi "$png_dpi" --cam "$work/rendering.png=top-copper" "$work/example.pcb" 2>&1); then
  echo "$said" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
python3 scripts/side-by-side.py "$bmp" "$scale" "$scale" "$work/rendering.png" "$out"
echo "wrote $out ($res dots per inch, attribute $attr)"
