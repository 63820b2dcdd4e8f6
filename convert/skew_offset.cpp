/*
 * Multiplies a track position by the skew ratio and cuts the product to 32 bits. skewOffset uses
 * long double where that type has a 64-bit significand and otherwise hands over to
 * skewOffsetInteger, which is compiled either way. The integer path splits the ratio into
 * significand and exponent, forms the product in a Wide, and rounds it before truncating, since
 * that order decides the result.
 */
#include "skew_offset.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace {

#if LDBL_MANT_DIG == 64
int32_t saturate(long double value)
{
    if (value >= 2147483647.0L) return INT32_MAX;
    if (value <= -2147483648.0L) return INT32_MIN;
    return static_cast<int32_t>(value);
}
#endif

struct Wide {  // an unsigned 128-bit number as two halves
    uint64_t high;
    uint64_t low;
};

Wide multiply(uint64_t a, uint64_t b)
{
    uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
    uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
    uint64_t lowLow = aLow * bLow;
    uint64_t lowHigh = aLow * bHigh;
    uint64_t highLow = aHigh * bLow;
    // Three values below 2^32 cannot overflow this sum, and its bits from 32 up are the carry into
    // high.
    uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
    Wide product;
    product.low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
    product.high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    return product;
}

int bitLength(Wide v)
{
    if (v.high != 0) return 128 - std::countl_zero(v.high);
    if (v.low != 0) return 64 - std::countl_zero(v.low);
    return 0;
}

// v >> shift, for 0 < shift < 128.
uint64_t shiftRight(Wide v, int shift, bool& droppedHalf, bool& droppedRest)
{
    auto bitAt = [&](int k) -> bool {
        return k >= 64 ? (v.high >> (k - 64)) & 1 : (v.low >> k) & 1;
    };
    droppedHalf = bitAt(shift - 1);
    droppedRest = false;
    for (int k = 0; k < shift - 1 && !droppedRest; ++k) droppedRest = bitAt(k);
    if (shift >= 64) return v.high >> (shift - 64);
    return (v.low >> shift) | (v.high << (64 - shift));
}

}  // namespace

int32_t skewOffsetInteger(int32_t x, double ratio)
{
    if (x == 0 || ratio == 0.0 || !std::isfinite(ratio)) return 0;
    // ratio = significand x 2^exponent with a 53-bit whole significand.
    int exponent = 0;
    double fraction = std::frexp(std::fabs(ratio), &exponent);
    uint64_t significand = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    bool negative = (x < 0) != (ratio < 0);
    // Widening before the negation lets INT32_MIN become 2147483648.
    uint64_t magnitude = x < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(x))
                               : static_cast<uint64_t>(x);
    Wide product = multiply(magnitude, significand);

    // Round the exact product to 64 significant bits, ties to even.
    int length = bitLength(product);
    uint64_t rounded = product.low;
    if (length > 64) {
        int shift = length - 64;
        bool half = false, rest = false;
        rounded = shiftRight(product, shift, half, rest);
        exponent += shift;
        if (half && (rest || (rounded & 1))) {
            ++rounded;
            if (rounded == 0) {  // carried out of 64 bits: 2^64
                rounded = uint64_t{1} << 63;
                ++exponent;
            }
        }
    }
    // Truncate rounded x 2^exponent toward zero.
    uint64_t whole;
    if (exponent >= 0) {
        // rounded is at least 1 here, so an exponent of 32 or more is too large; the second test
        // keeps the shifted value below 2^63.
        if (exponent >= 32 || (rounded >> (63 - exponent)) != 0) return negative ? INT32_MIN : INT32_MAX;
        whole = rounded << exponent;
    } else {
        // A shift by 64 or more is undefined. For x = 10 and ratio 0.3, 54043195528445950 >> 54
        // gives 2, because the product lies 2 below 3 x 2^54.
        whole = exponent <= -64 ? 0 : rounded >> -exponent;
    }
    // A negative result with whole = 2147483648 is exactly INT32_MIN, so it may leave here too.
    if (whole > 2147483647u) return negative ? INT32_MIN : INT32_MAX;
    int32_t value = static_cast<int32_t>(whole);
    return negative ? -value : value;
}

int32_t skewOffset(int32_t x, double ratio)
{
#if LDBL_MANT_DIG == 64
    // NaN would pass both bounds in saturate, and infinity would saturate where the integer path
    // returns 0.
    if (!std::isfinite(ratio)) return 0;
    return saturate(static_cast<long double>(x) * static_cast<long double>(ratio));
#else
    return skewOffsetInteger(x, ratio);
#endif
}
