#include "bmp_file.h"

#include <algorithm>

#include "little_endian.h"

uint32_t bmpRowStride(uint32_t width) { return ((width + 7) / 8 + 3) / 4 * 4; }

std::vector<uint8_t> bmpHeaders(const BmpHeaderFields& fields)
{
    const uint32_t rows = fields.height < 0 ? 0 - static_cast<uint32_t>(fields.height)
                                            : static_cast<uint32_t>(fields.height);
    const uint32_t imageBytes = bmpRowStride(fields.width) * rows;
    const uint32_t offBits = 14 + fields.infoSize + 8 + fields.extraGap;
    // A bad file's info header may be shorter than the fields written here:
    // they then lie over the palette and the pixels that follow.
    std::vector<uint8_t> bytes(std::max<uint32_t>(offBits, 14 + 40), 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    putU32(bytes, 2, offBits + imageBytes);
    putU32(bytes, 10, offBits);
    putU32(bytes, 14, fields.infoSize);
    putU32(bytes, 18, fields.width);
    putU32(bytes, 22, static_cast<uint32_t>(fields.height));
    putU16(bytes, 26, 1);  // planes
    putU16(bytes, 28, 1);  // bits per pixel
    putU32(bytes, 34, imageBytes);
    putU32(bytes, 38, fields.pixelsPerMetre);
    putU32(bytes, 42, fields.pixelsPerMetre);
    putU32(bytes, 46, 2);  // colours used
    for (int entry = 0; entry < 2; ++entry)
        for (int k = 0; k < 4; ++k) bytes[14 + fields.infoSize + 4 * entry + k] = fields.palette[entry][k];
    return bytes;
}
