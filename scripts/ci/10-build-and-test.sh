#!/usr/bin/env bash
# The normal build with warnings as errors, then the whole CTest suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh
# setfacl and setfattr, for the tests of a PCB file's ACL and attributes.
missing=()
command -v setfacl >/dev/null || missing+=(acl)
command -v setfattr >/dev/null || missing+=(attr)
# The file system images and the FUSE file system of the file fault tests.
command -v mkfs.ext2 >/dev/null || missing+=(e2fsprogs)
command -v mkfs.btrfs >/dev/null || missing+=(btrfs-progs)
command -v fusermount3 >/dev/null || missing+=(fuse3)
[ -e /usr/include/fuse3/fuse.h ] || missing+=(libfuse3-dev)
command -v pkg-config >/dev/null || missing+=(pkg-config)
bash scripts/install-packages.sh ${missing[@]+"${missing[@]}"}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
