// Picture files written from their samples, for the tests of the picture
// program: PNG of any colour type and depth (stored, uncompressed deflate
// blocks) and uncompressed BMP of 24 or 32 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PNG colour types.
constexpr int PNG_GREY = 0, PNG_RGB = 2, PNG_PALETTE = 3, PNG_GREY_ALPHA = 4, PNG_RGBA = 6;

struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int colourType = PNG_RGBA;
    int bitDepth = 8;
    // The samples, row by row, each at its bit depth (a palette index for
    // PNG_PALETTE); packed by the writer.
    std::vector<uint32_t> samples;
    std::vector<uint8_t> palette;        // RGB triples, for PNG_PALETTE
    std::vector<uint8_t> transparency;   // the tRNS chunk's bytes, if any
    bool gamma = false;                  // a gAMA chunk of 1.0 (ignored by the rule)
};

std::string pngFile(const PngPicture& picture);

// A run-length encoded BMP of `bits` 8 (compression 1) or 4 (compression
// 2), `width` x `height`, of its encoded `stream` and palette (R, G, B).
std::string runLengthBmpFile(int bits, uint32_t width, uint32_t height, const std::vector<uint8_t>& stream,
                             const std::vector<uint8_t>& palette);

// A BMP of 16 bits a pixel, rows top first: 5-5-5 without bit fields
// (`masks` empty), or with the red, green and blue masks given (bit fields).
std::string sixteenBitBmpFile(uint32_t width, uint32_t height, const std::vector<uint16_t>& pixels,
                              const std::vector<uint32_t>& masks);

// A BMP of 24 bits, or 32 with the alpha in the fourth byte that the
// format keeps reserved, of RGBA pixels, rows top first.
std::string rgbBmpFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, int bits = 24);
