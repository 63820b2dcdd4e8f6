// How a fuzz input is laid out: settings first, then the bitmap file.
//
//   offset  size  what
//        0     1  style (any 8 bits, refused ones included)
//        1     4  xDpiScaled (signed, little-endian; zero or less asks)
//        5     4  yDpiScaled
//        9     1  decimal scales: low nibble x, high nibble y, each taken
//                 modulo 7 as the power of ten (1 .. 10^6)
//       10     2  layerNumber (signed, any)
//       12     4  skewRatio as a signed fraction of 2^31, -1 .. 1
//       16     1  the key given to the default-resolution question
//       17     1  file-size limit for the PCB file in units of 16 bytes
//                 (writes beyond it fail); 0 for none
//       18     -  the bitmap file's bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert_settings.h"

constexpr size_t FUZZ_PREFIX_BYTES = 18;

struct FuzzCase {
    ConvertSettings settings;
    int16_t layer = 1;
    double ratio = 0.0;
    uint8_t key = 'Y';
    uint32_t writeLimit = 0;  // bytes; 0 for none
};

// Reads the prefix; needs FUZZ_PREFIX_BYTES bytes.
FuzzCase readFuzzPrefix(const uint8_t* data);

// The prefix that readFuzzPrefix reads back as `fuzzCase` (the ratio to the
// nearest fraction of 2^31).
std::vector<uint8_t> makeFuzzPrefix(const FuzzCase& fuzzCase);
