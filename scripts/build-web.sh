#!/usr/bin/env bash
# Builds the browser version of quillet: build-web/quillet.html, one file
# holding the page, the program compiled to WebAssembly and its wasm.
#
#   bash scripts/build-web.sh            # BUILD_DIR=elsewhere for another folder
#
# Needs Debian's emscripten, node-acorn and libstb-dev (installed when missing, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-web}

missing=()
command -v emcmake >/dev/null || missing+=(emscripten)
[ -e /usr/share/nodejs/acorn ] || missing+=(node-acorn)
[ -e /usr/include/stb/stb_image.h ] || missing+=(libstb-dev)
bash scripts/install-packages.sh ${missing[@]+"${missing[@]}"}

# Debian's emscripten runs its optimiser with node, which finds acorn only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian ships emscripten's C and C++ libraries prebuilt in a frozen system
# cache, which works read-only for any user. Only where that cache is not
# there are the libraries built, once, into a cache inside the build folder.
if [ -z "${EM_CACHE:-}" ]; then
  system_cache=$(em-config CACHE 2>/dev/null || echo /usr/share/emscripten/cache)
  if [ ! -e "$system_cache/sysroot_install.stamp" ]; then
    mkdir -p "$build"
    # (emscripten takes an empty EM_FROZEN_CACHE for false)
    export EM_CACHE=$PWD/$build/emscripten-cache EM_FROZEN_CACHE=
  fi
fi

start=$SECONDS
emcmake cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$build" -j"$(nproc)" --target quillet_page
echo "built $build/quillet.html ($(stat -c %s "$build/quillet.html") bytes) in $((SECONDS - start)) s"
