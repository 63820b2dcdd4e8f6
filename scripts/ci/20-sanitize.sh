#!/usr/bin/env bash
# The library, the program and the whole test suite built with
# AddressSanitizer (LeakSanitizer with it) and UndefinedBehaviorSanitizer,
# -fno-sanitize-recover: any report ends the process that made it, and so
# fails its test. Warnings are the normal build's business (stage 10); GCC
# gives false maybe-uninitialized warnings under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-deps.sh
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
