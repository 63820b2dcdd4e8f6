// The seed corpus of the fuzzer: small inputs that reach every part of the
// conversion (each result, every style, the question, odd storages), built
// from pixel rows like the tests' bitmaps.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::vector<uint8_t>> fuzzSeeds();
