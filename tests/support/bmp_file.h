// The headers of an uncompressed 1-bit Windows BMP file, as the tests, the
// fuzz seeds and the benchmark write them: the 14-byte file header, an info
// header of `infoSize` bytes (the fields past the first 40 left 0), the
// two-entry palette and an optional gap before the pixels.
#pragma once

#include <cstdint>
#include <vector>

struct BmpHeaderFields {
    uint32_t width = 0;
    int32_t height = 0;          // negative for rows stored top-down
    uint32_t infoSize = 40;      // 40, 108 or 124 (or anything, for bad files)
    uint32_t extraGap = 0;       // bytes between the palette and the pixels
    uint32_t pixelsPerMetre = 3780;  // about 96 dpi; only reported
    uint8_t palette[2][4] = {{0, 0, 0, 0}, {255, 255, 255, 0}};  // entry 0 black
};

// Bytes of one stored row: a bit per pixel, padded to whole 32-bit words.
uint32_t bmpRowStride(uint32_t width);

// The headers, palette and gap; bfOffBits is their length (the bytes go on
// to the end of a 40-byte info header when it is shorter), and bfSize and
// biSizeImage count every row at its full stride.
std::vector<uint8_t> bmpHeaders(const BmpHeaderFields& fields);
