/*
 * Decodes a PNG to 8-bit RGB with libpng's simplified API and reduces it to one drawn flag per
 * pixel.
 */
#include "png_mask.h"

#include <png.h>

#include <stdexcept>

PngMask readPngMask(const std::string& path)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error("cannot read PNG " + path + ": " + image.message);
    // Must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot decode PNG " + path + ": " + image.message);

    PngMask mask;
    mask.width = static_cast<int>(image.width);
    mask.height = static_cast<int>(image.height);
    mask.drawn.resize(static_cast<size_t>(mask.width) * mask.height);
    for (size_t i = 0; i < mask.drawn.size(); ++i) {
        const uint8_t* p = &rgb[3 * i];
        // Pure white alone is background; 254 in one channel already counts as drawn.
        mask.drawn[i] = !(p[0] == 255 && p[1] == 255 && p[2] == 255);
    }
    return mask;
}
