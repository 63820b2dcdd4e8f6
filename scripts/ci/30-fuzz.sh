#!/usr/bin/env bash
# The conversion fuzzed for a bounded time: the libFuzzer harness in fuzz/
# built with clang 14 (AddressSanitizer, LeakSanitizer, UBSan), started from
# the seed corpus that fuzz/make_seeds.cpp writes; then the picture decoder
# and rule of quillet-picture the same way (QUILLET_PICTURE_FUZZ_SECONDS, 30). A crash, a sanitizer
# report, a leak, a broken rule of the PCB file or an input that takes more
# than 10 s fails the stage; the input is kept and shown.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${QUILLET_FUZZ_SECONDS:-60}"

missing=()
command -v clang++-14 >/dev/null || missing+=(clang-14)
compgen -G "/usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null ||
  missing+=(libclang-rt-14-dev)
if [ "${#missing[@]}" -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi
bash scripts/install-deps.sh

cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build-fuzz -j"$(nproc)"

# One harness for its time from its seeds: fuzz NAME SECONDS MAX_LEN [SEEDS]
fuzz() {
  local name=$1 time=$2 max_len=$3 work=build-fuzz/run-$1 status=0
  rm -rf "${work}"
  mkdir -p "${work}/seeds" "${work}/corpus" "${work}/artifacts"
  build-fuzz/make_fuzz_seeds "${work}/seeds" ${4:+"$4"}
  timeout $((time + 120)) "build-fuzz/${name}" \
    -max_total_time="${time}" -timeout=10 -max_len="${max_len}" -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="${work}/artifacts/" \
    "${work}/corpus" "${work}/seeds" >"${work}/fuzz.log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::new_units_added)|^Done ' "${work}/fuzz.log" || true
  if [ "${status}" -ne 0 ]; then
    tail -n 60 "${work}/fuzz.log"
    for input in "${work}"/artifacts/*; do
      [ -e "${input}" ] || continue
      echo "--- failing input ${input}:"
      od -A d -t x1 "${input}" | head -n 40
    done
    echo "fuzzing ${name} failed (status ${status})" >&2
    exit 1
  fi
  echo "fuzzing ${name}: no fault in ${time} s"
}

fuzz convert_fuzzer "${seconds}" 8192
# The picture decoder and rule: PNG, JPEG, GIF and BMP files of any bytes.
fuzz picture_fuzzer "${QUILLET_PICTURE_FUZZ_SECONDS:-30}" 16384 picture
