/*
 * Turns the fixed prefix of a fuzz input into a FuzzCase and back. Both directions must keep the
 * same field order and sizes. The mils are not stored: reading derives them from the decimal
 * scales, and writing ignores them.
 */
#include "fuzz_input.h"

#include <cmath>

#include "support/little_endian.h"

namespace {

int32_t powerOfTen(int exponent)
{
    int32_t scale = 1;
    for (int k = 0; k < exponent; ++k) scale *= 10;
    return scale;
}

int exponentOf(int32_t scale)
{
    int exponent = 0;
    while (scale >= 10 && exponent < 6) {
        scale /= 10;
        ++exponent;
    }
    return exponent;
}

}  // namespace

FuzzCase readFuzzPrefix(const uint8_t* data)
{
    FuzzCase c;
    c.settings.style = data[0];
    c.settings.xDpiScaled = static_cast<int32_t>(readU32(data + 1));
    c.settings.yDpiScaled = static_cast<int32_t>(readU32(data + 5));
    // The modulo maps nibbles 7 to 15 back onto 0 to 6 (9 gives 100), so 1000 x scale stays within
    // 32 bits.
    c.settings.xDecimalScale = powerOfTen((data[9] & 0x0F) % 7);
    c.settings.yDecimalScale = powerOfTen((data[9] >> 4) % 7);
    c.settings.xMilsScaled = 1000 * c.settings.xDecimalScale;
    c.settings.yMilsScaled = 1000 * c.settings.yDecimalScale;
    c.layer = static_cast<int16_t>(readU16(data + 10));
    int32_t ratio = static_cast<int32_t>(readU32(data + 12));
    // A ratio of 1.0 would need 2^31, which int32_t cannot hold, so INT32_MAX stands for it.
    c.ratio = ratio == INT32_MAX ? 1.0 : ratio / 2147483648.0;
    c.key = data[16];
    c.writeLimit = uint32_t{data[17]} * 16;
    return c;
}

std::vector<uint8_t> makeFuzzPrefix(const FuzzCase& c)
{
    std::vector<uint8_t> bytes;
    bytes.push_back(c.settings.style);
    appendU32(bytes, static_cast<uint32_t>(c.settings.xDpiScaled));
    appendU32(bytes, static_cast<uint32_t>(c.settings.yDpiScaled));
    bytes.push_back(static_cast<uint8_t>(exponentOf(c.settings.xDecimalScale) |
                                         exponentOf(c.settings.yDecimalScale) << 4));
    appendU16(bytes, static_cast<uint16_t>(c.layer));
    double scaled = std::nearbyint(c.ratio * 2147483648.0);
    int32_t ratio = scaled >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(scaled);
    appendU32(bytes, static_cast<uint32_t>(ratio));
    bytes.push_back(c.key);
    // Rounding up keeps a small limit from becoming 0, which means none: 1 byte is stored as 1
    // unit and reads back as 16.
    uint32_t units = (c.writeLimit + 15) / 16;
    bytes.push_back(static_cast<uint8_t>(units > 255 ? 255 : units));
    return bytes;
}
