#!/usr/bin/env bash
# Makes the two release packages from a clean build of each:
#
#   build-package/linux/packages/quillet_<version>_amd64.deb    Debian package
#   build-package/windows/packages/quillet-<version>-win64.zip  quillet.exe, README, licence
#
# Needs cmake, g++, dpkg-dev and g++-mingw-w64-x86-64 (Debian packages).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build-package/linux -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF >/dev/null
cmake --build build-package/linux -j"$(nproc)"
(cd build-package/linux && cpack -G DEB)

cmake -S . -B build-package/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF >/dev/null
cmake --build build-package/windows -j"$(nproc)"
(cd build-package/windows && cpack -G ZIP)

ls -l build-package/linux/packages/*.deb build-package/windows/packages/*.zip
