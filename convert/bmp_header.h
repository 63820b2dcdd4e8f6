// The headers of an uncompressed 1-bit Windows BMP file, as the conversion
// reads, reports and checks them.
//
// All fields are little-endian; offsets are from the start of the file.
//
//   offset  size  field            use
//   ------  ----  ---------------  ------------------------------------------
//        0     2  bfType           "BM" (0x4D42)
//        2     4  bfSize           reported as the file length only
//        6     2  bfReserved1      must be 0
//        8     2  bfReserved2      must be 0
//       10     4  bfOffBits        offset of the first stored pixel row
//       14     4  biSize           info header size: 40, 108 (V4) or 124 (V5)
//       18     4  biWidth          pixels per row (signed)
//       22     4  biHeight         rows; negative means stored top row first
//       26     2  biPlanes         not used
//       28     2  biBitCount       must be 1
//       30     4  biCompression    must be 0
//       34     4  biSizeImage      reported only
//       38     4  biXPelsPerMeter  reported only (never used for scaling)
//       42     4  biYPelsPerMeter  reported only
//       46     4  biClrUsed        reported only
//       50     4  biClrImportant   reported only
//   14+biSize  8  colour table     entries 0 and 1 (B, G, R, 0); they decide
//                                  nothing, pixel bit values alone do
//
// Pixel rows follow at bfOffBits, each padded to a multiple of 4 bytes,
// bottom row first unless biHeight is negative. Within a row the most
// significant bit of each byte is the leftmost pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "convert_settings.h"

// Bytes the conversion reads before it reports: file header, the 40 bytes
// common to every accepted info header, two colour-table entries.
constexpr size_t BMP_HEADER_BYTES = 62;

struct BmpHeaders {
    uint16_t bfType = 0;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
    uint32_t biSize = 0;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 0;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    // The two colour-table entries behind the info header, when the file
    // holds them there: blue, green, red, reserved.
    bool hasPalette = false;
    uint8_t palette[2][4] = {};
};

// Decodes the headers from the first `count` bytes of a file.
// Returns false, with `headers` untouched, when count < BMP_HEADER_BYTES.
bool parseBmpHeaders(const uint8_t* bytes, size_t count, BmpHeaders& headers);

// Seeks bitmapFile to its start and reads the headers and, where they are,
// the palette entries behind an info header of biSize bytes.
// Returns false when the seek fails or the file is shorter than
// BMP_HEADER_BYTES.
bool readBmpHeaders(FILE* bitmapFile, BmpHeaders& headers);

// Prints the nine-line header report on standard output; the physical size
// uses the resolutions of `settings`.
void printHeaderReport(const BmpHeaders& headers, const ConvertSettings& settings);

// Returns CONV_OK when the headers describe an uncompressed 1-bit bitmap,
// otherwise CONV_BAD_BMP, CONV_NOT_MONO or CONV_COMPRESSED (checked in this
// order).
ConvertResult validateBmpHeaders(const BmpHeaders& headers);

// Whether palette entry `index` (0 or 1) is brighter than the other, by the
// sum of its colour components. False when the file has no palette.
bool paletteEntryIsLighter(const BmpHeaders& headers, int index);
