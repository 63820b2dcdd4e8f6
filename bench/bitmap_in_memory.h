// A whole 1-bit BMP read into memory for the benchmarks that measure its
// rows without the rest of the conversion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "bmp_header.h"

struct BitmapInMemory {
    std::vector<uint8_t> file;
    BmpHeaders headers;
    uint32_t width = 0;
    uint32_t rows = 0;
    size_t stride = 0;  // bytes from one stored row to the next
    bool topDown = false;

    // Stored row `i` in the order of a conversion with attribute 0: bottom
    // row first.
    const uint8_t* row(uint32_t i) const
    {
        const uint32_t stored = topDown ? rows - 1 - i : i;
        return file.data() + headers.bfOffBits + size_t{stored} * stride;
    }
};

// Reads `path`; false, with the reason on standard error, when it cannot be
// read or is no 1-bit BMP whose rows all lie in the file.
inline bool readBitmapInMemory(const char* path, BitmapInMemory& bitmap)
{
    FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::perror(path);
        return false;
    }
    uint8_t buffer[1 << 16];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        bitmap.file.insert(bitmap.file.end(), buffer, buffer + got);
    std::fclose(in);
    BmpHeaders& h = bitmap.headers;
    if (!parseBmpHeaders(bitmap.file.data(), bitmap.file.size(), h) || validateBmpHeaders(h) != CONV_OK) {
        std::fprintf(stderr, "%s: not a 1-bit BMP that the program converts\n", path);
        return false;
    }
    const uint64_t rows = h.biHeight < 0 ? 0 - int64_t{h.biHeight} : h.biHeight;
    const uint64_t stride = ((uint64_t(h.biWidth) + 7) / 8 + 3) & ~uint64_t{3};
    if (h.biWidth <= 0 || h.biWidth > 65535 || rows == 0 || h.bfOffBits + stride * rows > bitmap.file.size()) {
        std::fprintf(stderr, "%s: the rows do not fit the file\n", path);
        return false;
    }
    bitmap.width = static_cast<uint32_t>(h.biWidth);
    bitmap.rows = static_cast<uint32_t>(rows);
    bitmap.stride = stride;
    bitmap.topDown = h.biHeight < 0;
    return true;
}
