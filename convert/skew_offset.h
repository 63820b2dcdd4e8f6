// The skew offset trunc(x x ratio) of a track end, with the product rounded
// to a 64-bit significand (round to nearest, ties to even) before it is
// truncated toward zero. That rounding is part of the file format: with the
// double nearest 0.3, x = 10 gives 3 - 2^-53, which truncates to 2, where a
// double product would round to 3.0.
#pragma once

#include <cstdint>

// The offset for x and ratio, the same on every platform: through
// long double where it has a 64-bit significand, else skewOffsetInteger.
// A result beyond 32 bits (only for |ratio| far above 1) saturates.
int32_t skewOffset(int32_t x, double ratio);

// The same offset computed from the exact integer product of x and the
// ratio's significand, rounded to 64 bits by hand; needs no long double.
int32_t skewOffsetInteger(int32_t x, double ratio);
