// Decoding by stb_image (compiled in stb_image.cpp), and the run-length
// encoded BMPs that it does not read.
#include <stb_image.h>

#include "picture_file.h"

#include <bit>
#include <cerrno>
#include <climits>

#include "picture_rule.h"

namespace {

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// The run-length encoded BMPs (8 and 4 bits per pixel), which stb_image
// does not read: decoded here, the pixels that the runs skip black, as
// Chromium shows them. Gives NotAPicture for a file that is not one or is
// damaged, Read with the pixels otherwise; `isOne` says whether it is one.
PictureReading readRunLengthBmp(const std::vector<uint8_t>& bytes, DecodedPicture& picture, bool& isOne,
                                uint64_t maxPixels) {
    isOne = bytes.size() >= 54 && bytes[0] == 'B' && bytes[1] == 'M' &&
            ((u32At(bytes, 30) == 1 && (bytes[28] | bytes[29] << 8) == 8) ||
             (u32At(bytes, 30) == 2 && (bytes[28] | bytes[29] << 8) == 4));
    if (!isOne) return PictureReading::NotAPicture;
    const uint32_t bits = bytes[28];
    const uint32_t infoSize = u32At(bytes, 14);
    const int32_t width = int32_t(u32At(bytes, 18));
    const int32_t height = int32_t(u32At(bytes, 22));  // rows bottom-up; run-length BMPs are never top-down
    uint32_t colours = u32At(bytes, 46);
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    const size_t palette = 14 + size_t(infoSize);
    const size_t data = u32At(bytes, 10);
    if (infoSize < 40 || width <= 0 || height <= 0 || palette + 4 * size_t(colours) > bytes.size() || data >= bytes.size())
        return PictureReading::NotAPicture;
    if (uint32_t(width) > PICTURE_MAX_SIDE || uint32_t(height) > PICTURE_MAX_SIDE ||
        uint64_t(width) * uint64_t(height) > maxPixels)
        return PictureReading::TooLarge;
    picture.width = uint32_t(width);
    picture.height = uint32_t(height);
    picture.rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    int64_t x = 0, row = 0;  // row 0 is the bottom one
    const auto put = [&](uint32_t index) {
        if (x < width && row < height && index < colours) {
            uint8_t* p = picture.rgba.data() + (size_t(height - 1 - row) * size_t(width) + size_t(x)) * 4;
            const uint8_t* c = bytes.data() + palette + 4 * size_t(index);  // B, G, R, reserved
            p[0] = c[2];
            p[1] = c[1];
            p[2] = c[0];
            p[3] = 255;
        }
        ++x;
    };
    size_t at = data;
    while (at + 1 < bytes.size()) {
        const uint32_t count = bytes[at], value = bytes[at + 1];
        at += 2;
        if (count > 0) {  // a run of one index, or of two alternating ones
            for (uint32_t k = 0; k < count; ++k) put(bits == 8 ? value : (k % 2 ? value & 15 : value >> 4));
        } else if (value == 0) {  // end of the row
            x = 0;
            ++row;
        } else if (value == 1) {  // end of the picture
            return PictureReading::Read;
        } else if (value == 2) {  // a move right and up
            if (at + 1 >= bytes.size()) break;
            x += bytes[at];
            row += bytes[at + 1];
            at += 2;
        } else {  // `value` indices as they are, padded to whole words
            const size_t length = bits == 8 ? value : (value + 1) / 2;
            if (at + length > bytes.size()) break;
            for (uint32_t k = 0; k < value; ++k) put(bits == 8 ? bytes[at + k] : (k % 2 ? bytes[at + k / 2] & 15 : bytes[at + k / 2] >> 4));
            at += (length + 1) / 2 * 2;
        }
    }
    picture = {};
    return PictureReading::NotAPicture;  // cut short before its end
}

// What Chromium shows of the BMPs of 16 and 32 bits that stb_image shows
// otherwise: one of 32 bits without bit fields keeps its fourth byte
// reserved, so it is opaque; and a channel of n < 8 bits is widened to
// round(v × 255 / (2^n − 1)), where stb_image repeats its bits.
void decodeBmpAsBrowsers(const std::vector<uint8_t>& bytes, DecodedPicture& picture) {
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return;
    const uint32_t infoSize = u32At(bytes, 14);
    const uint32_t bitCount = uint32_t(bytes[28]) | uint32_t(bytes[29]) << 8;
    const uint32_t compression = u32At(bytes, 30);
    if (infoSize < 40 || (bitCount != 16 && bitCount != 32)) return;
    uint32_t masks[4] = {0x7c00, 0x03e0, 0x001f, 0};  // red, green, blue, alpha: 5-5-5 without bit fields
    if (compression == 0 && bitCount == 32) {
        for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
        return;
    }
    if (compression == 3) {  // the masks follow the 40 bytes, within a longer header or after it
        if (bytes.size() < 66) return;
        for (int c = 0; c < 3; ++c) masks[c] = u32At(bytes, 54 + 4 * size_t(c));
        masks[3] = infoSize >= 56 && bytes.size() >= 70 ? u32At(bytes, 66) : 0;
    } else if (compression != 0) {
        return;
    }
    for (int c = 0; c < 4; ++c) {
        const int bits = std::popcount(masks[c]);
        if (bits < 1 || bits > 7) continue;
        uint8_t widened[256];
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t stored = v >> (8 - bits);  // stb_image's value holds it in its top bits
            const uint32_t top = (1u << bits) - 1;
            widened[v] = uint8_t((stored * 255 + top / 2) / top);
        }
        for (size_t i = size_t(c); i < picture.rgba.size(); i += 4) picture.rgba[i] = widened[picture.rgba[i]];
    }
}

bool readAll(FILE* file, std::vector<uint8_t>& bytes) {
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return !std::ferror(file);
}

}  // namespace

PictureReading readPictureFile(FILE* file, DecodedPicture& picture, std::string& why) {
    picture = {};
    why.clear();
    std::vector<uint8_t> bytes;
    if (!readAll(file, bytes)) return PictureReading::CannotRead;
    return decodePictureBytes(bytes, picture, why, PICTURE_MAX_PIXELS);
}

PictureReading decodePictureBytes(const std::vector<uint8_t>& bytes, DecodedPicture& picture, std::string& why,
                                  uint64_t maxPixels) {
    picture = {};
    why.clear();
    if (bytes.size() > size_t(INT_MAX)) return PictureReading::TooLarge;
    bool runLength = false;
    const PictureReading decoded = readRunLengthBmp(bytes, picture, runLength, maxPixels);
    if (runLength) {
        if (decoded != PictureReading::Read) why = "a damaged run-length encoded BMP";
        return decoded;
    }
    int width = 0, height = 0, channels = 0;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        why = stbi_failure_reason() ? stbi_failure_reason() : "";
        return PictureReading::NotAPicture;
    }
    if (width <= 0 || height <= 0) return PictureReading::NotAPicture;
    if (uint32_t(width) > PICTURE_MAX_SIDE || uint32_t(height) > PICTURE_MAX_SIDE ||
        uint64_t(width) * uint64_t(height) > maxPixels) {
        return PictureReading::TooLarge;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels) {
        why = stbi_failure_reason() ? stbi_failure_reason() : "";
        return PictureReading::NotAPicture;
    }
    picture.width = uint32_t(width);
    picture.height = uint32_t(height);
    picture.rgba.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    stbi_image_free(pixels);
    decodeBmpAsBrowsers(bytes, picture);
    return PictureReading::Read;
}
