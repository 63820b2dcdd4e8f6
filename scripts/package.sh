#!/usr/bin/env bash
# Makes the two release packages, each from a new, empty build folder:
#
#   build-package/linux/packages/quillet_<version>_amd64.deb    Debian package
#   build-package/windows/packages/quillet-<version>-win64.zip  quillet.exe, quillet-picture.exe,
#                                                               quillet-check.exe,
#                                                               quillet.html, README, licence
#
# Both carry the browser version, quillet.html, built by scripts/build-web.sh
# into build-package/web.
# Needs cmake, g++, dpkg-dev, g++-mingw-w64-x86-64, libstb-dev and emscripten (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."

# A folder left from an earlier run would keep its cache: its compiler, its
# options and, for Windows, no toolchain at all.
rm -rf build-package

BUILD_DIR=build-package/web bash scripts/build-web.sh >/dev/null
page=$PWD/build-package/web/quillet.html

cmake -S . -B build-package/linux -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF \
  -DQUILLET_WEB_PAGE="$page" >/dev/null
cmake --build build-package/linux -j"$(nproc)"
(cd build-package/linux && cpack -G DEB)

cmake -S . -B build-package/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF -DQUILLET_WEB_PAGE="$page" >/dev/null
cmake --build build-package/windows -j"$(nproc)"
(cd build-package/windows && cpack -G ZIP)

ls -l build-package/linux/packages/*.deb build-package/windows/packages/*.zip
