// stb_image decodes: one header from Debian's libstb-dev, compiled here,
// so that the Windows program needs no library of its own. Only the four
// formats are compiled in. 16-bit samples are taken by their high byte,
// palettes and their transparency are resolved, and the first frame of a
// GIF is the picture.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

#include "picture_file.h"

#include <cerrno>
#include <climits>

#include "picture_rule.h"

namespace {

// A BMP of 32 bits per pixel without bit fields keeps its fourth byte
// reserved: browsers (and Windows) show such a picture opaque, while
// stb_image takes the byte as alpha when it is not 0 everywhere.
bool reservedFourthByte(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 34 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    const uint32_t infoSize = uint32_t(bytes[14]) | uint32_t(bytes[15]) << 8 | uint32_t(bytes[16]) << 16 |
                              uint32_t(bytes[17]) << 24;
    const uint32_t bitCount = uint32_t(bytes[28]) | uint32_t(bytes[29]) << 8;
    const uint32_t compression = uint32_t(bytes[30]) | uint32_t(bytes[31]) << 8 | uint32_t(bytes[32]) << 16 |
                                 uint32_t(bytes[33]) << 24;
    return infoSize >= 40 && bitCount == 32 && compression == 0;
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
    if (bytes.size() > size_t(INT_MAX)) return PictureReading::TooLarge;
    int width = 0, height = 0, channels = 0;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        why = stbi_failure_reason() ? stbi_failure_reason() : "";
        return PictureReading::NotAPicture;
    }
    if (width <= 0 || height <= 0) return PictureReading::NotAPicture;
    if (uint32_t(width) > PICTURE_MAX_SIDE || uint32_t(height) > PICTURE_MAX_SIDE ||
        uint64_t(width) * uint64_t(height) > PICTURE_MAX_PIXELS) {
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
    if (reservedFourthByte(bytes)) {
        for (size_t i = 3; i < picture.rgba.size(); i += 4) picture.rgba[i] = 255;
    }
    return PictureReading::Read;
}
