/*
 * Turns RGBA pixels into a complete 1-bit BMP held in memory. bitmapFromPixels checks sizes and
 * options before it reads a pixel, then runs the stages in a fixed order: luma at the source size,
 * resampling, a drawn-or-not byte per pixel, and packing into bits. The stages share no state and
 * hand their results on as vectors. They do not check sizes themselves, so a direct caller must
 * pass buffers that match the width and height.
 */
#include "picture_rule.h"

#include <algorithm>
#include <cmath>

#include "halftone.h"
#include "resample.h"

namespace {

// Low byte first, as BMP fields are stored; the vector must already reach past the field.
void putU16(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    bytes[offset] = uint8_t(value);
    bytes[offset + 1] = uint8_t(value >> 8);
}

void putU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

bool goodDpi(double dpi) { return dpi > 0 && std::isfinite(dpi); }

// Pixels per metre as the BMP stores them, at most the largest signed field.
uint32_t pixelsPerMetre(double dpi) {
    if (!goodDpi(dpi)) return 0;
    // Capped while still a double, since converting an out-of-range double to an integer is
    // undefined. 1000 dpi gives 39370.
    return uint32_t(std::min(std::round(dpi / 0.0254), double(0x7fffffff)));
}

}  // namespace

uint8_t onWhite(uint8_t c, uint8_t alpha) {
    // Adding 127 rounds to nearest: black at alpha 128 gives (0 + 32385 + 127) / 255 = 127.
    return uint8_t((uint32_t(c) * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

uint8_t lumaOnWhite(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
    // The weights add up to 65536, so white stays exactly 255.
    return uint8_t((19595u * onWhite(r, alpha) + 38470u * onWhite(g, alpha) + 7471u * onWhite(b, alpha) + 32768u) >> 16);
}

GreyPicture lumaPicture(const uint8_t* rgba, uint32_t width, uint32_t height) {
    GreyPicture luma;
    luma.width = width;
    luma.height = height;
    luma.pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < luma.pixels.size(); ++i, rgba += 4) {
        luma.pixels[i] = lumaOnWhite(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    return luma;
}

std::vector<uint8_t> thresholded(const GreyPicture& luma, int threshold, bool light) {
    // Within 1..255, luma 0 always counts as dark and 255 always as light.
    const int level = std::clamp(threshold, 1, 255);
    std::vector<uint8_t> drawn(luma.pixels.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        drawn[i] = uint8_t(light ? luma.pixels[i] >= level : luma.pixels[i] < level);
    }
    return drawn;
}

std::vector<uint8_t> pictureBmp(const std::vector<uint8_t>& drawn, uint32_t width, uint32_t height,
                                double dpiX, double dpiY) {
    // Rows are padded to whole 4-byte units: 33 pixels take 8 bytes.
    const size_t rowBytes = (size_t(width) + 31) / 32 * 4;
    const size_t dataOffset = 14 + 40 + 8;
    // The zero fill matters: header fields not set below, padding and drawn pixels all rely on it.
    std::vector<uint8_t> bytes(dataOffset + rowBytes * height, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 2, uint32_t(bytes.size()));
    putU32(bytes, 10, uint32_t(dataOffset));
    putU32(bytes, 14, 40);
    putU32(bytes, 18, width);
    putU32(bytes, 22, height);  // positive: rows bottom-up
    putU16(bytes, 26, 1);
    putU16(bytes, 28, 1);
    putU32(bytes, 34, uint32_t(rowBytes * height));
    putU32(bytes, 38, pixelsPerMetre(dpiX));
    putU32(bytes, 42, pixelsPerMetre(dpiY));
    putU32(bytes, 46, 2);
    putU32(bytes, 50, 2);
    const uint8_t palette[8] = {0, 0, 0, 0, 255, 255, 255, 0};  // entry 0 black, entry 1 white
    std::copy(palette, palette + 8, bytes.begin() + 54);
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* out = bytes.data() + dataOffset + (height - 1 - row) * rowBytes;
        const uint8_t* in = drawn.data() + size_t(row) * width;
        for (uint32_t column = 0; column < width; ++column) {
            // Only undrawn pixels set a bit, leftmost in the high bit: column 10 is mask 0x20 of
            // byte 1.
            if (!in[column]) out[column >> 3] |= uint8_t(0x80u >> (column & 7));
        }
    }
    return bytes;
}

PictureResult bitmapFromPixels(const uint8_t* rgba, uint32_t width, uint32_t height,
                               const PictureOptions& options, std::vector<uint8_t>& bmp) {
    // Cleared first, so that every early return leaves it empty.
    bmp.clear();
    const uint32_t outWidth = options.width ? options.width : width;
    const uint32_t outHeight = options.height ? options.height : height;
    if (width == 0 || height == 0 || (options.width == 0) != (options.height == 0)) return PictureResult::Empty;
    const auto tooLarge = [](uint32_t w, uint32_t h) {
        return w > PICTURE_MAX_SIDE || h > PICTURE_MAX_SIDE || uint64_t(w) * h > PICTURE_MAX_PIXELS;
    };
    // Both sizes count, because the luma is built at the source size before resampling.
    if (tooLarge(width, height) || tooLarge(outWidth, outHeight)) return PictureResult::TooLarge;
    if (!goodDpi(options.dpiX) || !goodDpi(options.dpiY)) return PictureResult::BadDpi;
    if (options.halftone && !(options.minimumMm > 0 && std::isfinite(options.minimumMm))) {
        return PictureResult::BadMinimum;
    }
    const GreyPicture luma = resampled(lumaPicture(rgba, width, height), outWidth, outHeight);
    const std::vector<uint8_t> drawn =
        options.halftone ? halftoned(luma, options.minimumMm, options.dpiX, options.dpiY, options.light)
                         : thresholded(luma, options.threshold, options.light);
    bmp = pictureBmp(drawn, outWidth, outHeight, options.dpiX, options.dpiY);
    return PictureResult::Made;
}
