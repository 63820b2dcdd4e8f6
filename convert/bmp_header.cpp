/*
 * Decodes the leading bytes of a bitmap one by one, so the result depends on neither the host's
 * byte order nor struct padding. Reading does not judge: a wrong signature or bit depth still
 * yields filled headers, which can be reported before validateBmpHeaders decides on them. Reading
 * and validation share one test of the info header size, because that size also places the
 * palette.
 */
#include "bmp_header.h"

#include <cstring>

#include "decimal_text.h"
#include "file_stream.h"

static uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

static uint32_t readU32(const uint8_t* p)
{
    // Each byte is widened before its shift; left as a promoted int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

static bool isAcceptedInfoSize(uint32_t biSize)
{
    // BITMAPINFOHEADER and its V4 and V5 successors share the first 40 bytes.
    return biSize == 40 || biSize == 108 || biSize == 124;
}

bool parseBmpHeaders(const uint8_t* bytes, size_t count, BmpHeaders& headers)
{
    if (count < BMP_HEADER_BYTES) return false;
    // Decoding starts from a fresh object, so hasPalette is false unless set below, whatever the
    // caller's headers held before.
    BmpHeaders h;
    h.bfType = readU16(bytes + 0);
    h.bfSize = readU32(bytes + 2);
    h.bfReserved1 = readU16(bytes + 6);
    h.bfReserved2 = readU16(bytes + 8);
    h.bfOffBits = readU32(bytes + 10);
    h.biSize = readU32(bytes + 14);
    h.biWidth = readI32(bytes + 18);
    h.biHeight = readI32(bytes + 22);
    h.biPlanes = readU16(bytes + 26);
    h.biBitCount = readU16(bytes + 28);
    h.biCompression = readU32(bytes + 30);
    h.biSizeImage = readU32(bytes + 34);
    h.biXPelsPerMeter = readI32(bytes + 38);
    h.biYPelsPerMeter = readI32(bytes + 42);
    h.biClrUsed = readU32(bytes + 46);
    h.biClrImportant = readU32(bytes + 50);
    // Testing the size first bounds the sum: the palette ends at byte 62 for a size of 40 and at
    // 146 for 124. Otherwise the headers are still returned, without a palette.
    if (isAcceptedInfoSize(h.biSize) && count >= 14 + size_t{h.biSize} + 8) {
        h.hasPalette = true;
        std::memcpy(h.palette, bytes + 14 + h.biSize, 8);
    }
    headers = h;
    return true;
}

bool readBmpHeaders(FILE* bitmapFile, BmpHeaders& headers)
{
    // Enough for the largest accepted info header and the two palette entries.
    uint8_t bytes[14 + 124 + 8];
    if (!seekStream(bitmapFile, 0)) return false;
    size_t count = std::fread(bytes, 1, BMP_HEADER_BYTES, bitmapFile);
    if (count < BMP_HEADER_BYTES) return false;
    uint32_t biSize = readU32(bytes + 14);
    // With a 40-byte info header the palette is already within the first 62 bytes. A short read
    // here is no failure, since the parser checks the count before it copies the palette.
    if (biSize > 40 && isAcceptedInfoSize(biSize))
        count += std::fread(bytes + count, 1, sizeof bytes - count, bitmapFile);
    return parseBmpHeaders(bytes, count, headers);
}

static double inches(int32_t pixels, int32_t decimalScale, int32_t dpiScaled)
{
    // Multiplying as doubles keeps the product from overflowing 32 bits. 600 pixels with a decimal
    // scale of 10 and a scaled resolution of 3000 make 2 inches.
    return static_cast<double>(pixels) * static_cast<double>(decimalScale) /
           static_cast<double>(dpiScaled);
}

void printHeaderReport(const BmpHeaders& h, const ConvertSettings& settings)
{
    auto u = [](uint32_t value) { return static_cast<unsigned long>(value); };
    std::printf("\nFile Length-> %1lu\n", u(h.bfSize));
    std::printf("Pixel Size -> %1luX%1lu\n", u(static_cast<uint32_t>(h.biWidth)),
                u(static_cast<uint32_t>(h.biHeight)));
    std::printf("Bit Counts -> %1u\n", static_cast<unsigned>(h.biBitCount));
    std::printf("Compressed -> %1lu\n", u(h.biCompression));
    std::printf("Image Size -> %1lu\n", u(h.biSizeImage));
    std::printf("Pixels/mm  -> %1luX%1lu\n", u(static_cast<uint32_t>(h.biXPelsPerMeter)),
                u(static_cast<uint32_t>(h.biYPelsPerMeter)));
    std::printf("Colors Used-> %1lu\n", u(h.biClrUsed));
    std::printf("Colors Impt-> %1lu\n", u(h.biClrImportant));
    char width[400];
    char height[400];
    formatTwoDecimals(width, sizeof width,
                      inches(h.biWidth, settings.xDecimalScale, settings.xDpiScaled), 6);
    formatTwoDecimals(height, sizeof height,
                      inches(h.biHeight, settings.yDecimalScale, settings.yDpiScaled), 6);
    std::printf("\nPhysical Size(inches) -> %s X %s\n", width, height);
    std::fflush(stdout);
}

ConvertResult validateBmpHeaders(const BmpHeaders& h)
{
    // bfSize and biPlanes are not examined here, and the width and height are left to
    // checkBitmapSize.
    if (h.bfType != 0x4D42 || h.bfReserved1 != 0 || h.bfReserved2 != 0 ||
        !isAcceptedInfoSize(h.biSize))
        return CONV_BAD_BMP;
    if (h.biBitCount != 1) return CONV_NOT_MONO;
    if (h.biCompression != 0) return CONV_COMPRESSED;
    return CONV_OK;
}

bool paletteEntryIsLighter(const BmpHeaders& h, int index)
{
    // The index must be 0 or 1, as both it and 1 - index address the palette. Entries of equal
    // brightness give false for either index.
    if (!h.hasPalette || (index != 0 && index != 1)) return false;
    auto brightness = [&](int entry) {
        return h.palette[entry][0] + h.palette[entry][1] + h.palette[entry][2];
    };
    return brightness(index) > brightness(1 - index);
}
