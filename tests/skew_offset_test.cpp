/*
 * Checks the product of a whole x and a ratio, cut toward zero, in skewOffset and
 * skewOffsetInteger. Both are held to a table of fixed cases; the integer one is then swept
 * against long double arithmetic where that has 64 significant bits, and the last test covers
 * products beyond 32 bits and NaN.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "skew_offset.h"

namespace {

TEST(SkewOffset, TruncatesTheExtendedProductTowardZero)
{
    struct Case {
        int32_t x;
        double ratio;
        int32_t offset;
    };
    // Negative products separate cutting from flooring: 6 x -0.25 is -1.5 and must give -1. The
    // double nearest 1/3 lies just below it, so 3 times it stays under 1 and gives 0, though
    // rounding to double would make it 1.
    const Case cases[] = {
        {6, 0.5, 3},     {16, 0.5, 8},   {6, -0.25, -1}, {16, -0.25, -4}, {6, 1.0, 6},
        {16, -1.0, -16}, {0, 0.3, 0},    {0, -1.0, 0},   {-10, 0.3, -2},  {10, -0.3, -2},
        {10, 0.3, 2},  // 3 in double precision; with 64 significant bits just below 3
        {65535, 1.0, 65535},             {65535, -1.0, -65535},
        {7, 0.0, 0},     {100, 1e-300, 0},               {3, 1.0 / 3.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skewOffset(c.x, c.ratio), c.offset) << c.x << " x " << c.ratio;
        EXPECT_EQ(skewOffsetInteger(c.x, c.ratio), c.offset) << c.x << " x " << c.ratio;
    }
}

TEST(SkewOffset, IntegerPathAgreesWithExtendedPrecision)
{
#if LDBL_MANT_DIG == 64
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> ratios(-1.0, 1.0);
    for (int trial = 0; trial < 200000; ++trial) {
        // Covers -65535 to 65535. Such an x times a 53-bit ratio can need more than 64 bits, so
        // the integer path must match the rounding of the product too.
        int32_t x = static_cast<int32_t>(random() % 131071) - 65535;
        double ratio = trial % 5 == 0 ? std::round(ratios(random) * 1000) / 1000 : ratios(random);
        long double product = static_cast<long double>(x) * static_cast<long double>(ratio);
        ASSERT_EQ(skewOffsetInteger(x, ratio), static_cast<int32_t>(product))
            << x << " x " << ratio;
    }
    // Products that land on or next to whole numbers, where rounding decides.
    for (int32_t x = 1; x <= 65535; x += 7) {
        for (int k = 1; k < 20; ++k) {
            double ratio = static_cast<double>(k) / x;
            // For x = 8 and k = 1 the ratio 0.125 gives exactly 1, while the next double toward
            // zero gives a product just below 1, cut to 0.
            for (double r : {ratio, std::nextafter(ratio, 0.0), std::nextafter(ratio, 2.0)}) {
                long double product = static_cast<long double>(x) * static_cast<long double>(r);
                ASSERT_EQ(skewOffsetInteger(x, r), static_cast<int32_t>(product)) << x << " " << r;
            }
        }
    }
#else
    GTEST_SKIP() << "no 64-bit long double on this platform to compare with";
#endif
}

TEST(SkewOffset, SaturatesFarOutsideTheRatioRange)
{
    // Converting an out-of-range floating value to an integer is undefined in C++, so these
    // results depend on an explicit limit.
    EXPECT_EQ(skewOffset(65535, 1e300), INT32_MAX);
    EXPECT_EQ(skewOffsetInteger(65535, 1e300), INT32_MAX);
    EXPECT_EQ(skewOffsetInteger(-65535, 1e300), INT32_MIN);
    EXPECT_EQ(skewOffset(5, NAN), 0);
}

}  // namespace
