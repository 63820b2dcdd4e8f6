/*
 * Checks the text of whole numbers and of values with two decimals, padded on the left to a
 * minimum width. Two small helpers turn the buffer results into strings, so each case is a plain
 * comparison.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "decimal_text.h"

namespace {

std::string decimal(int64_t value)
{
    char text[32];
    // The end of the text comes from the return value, so no terminating zero is relied on.
    return std::string(text, appendDecimal(text, value));
}

std::string twoDecimals(double value, int width = 6)
{
    char text[64];
    int length = formatTwoDecimals(text, sizeof text, value, width);
    return length < 0 ? "<error>" : std::string(text, static_cast<size_t>(length));
}

TEST(DecimalText, PlainIntegers)
{
    EXPECT_EQ(decimal(0), "0");
    EXPECT_EQ(decimal(7), "7");
    EXPECT_EQ(decimal(-1), "-1");
    EXPECT_EQ(decimal(32767), "32767");
    EXPECT_EQ(decimal(-2147483648LL), "-2147483648");
    // The lowest int64_t has no positive counterpart, so negating it first would overflow.
    EXPECT_EQ(decimal(INT64_MIN), "-9223372036854775808");
}

TEST(DecimalText, TwoDecimalsRoundExactHalvesAwayFromZero)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.125, "  0.13"},   {0.625, "  0.63"},  {0.375, "  0.38"},    {0.875, "  0.88"},
        {-0.125, " -0.13"},  {2.5, "  2.50"},    {3.0, "  3.00"},      {1.5, "  1.50"},
        {0.001, "  0.00"},   {1234567.875, "1234567.88"},             {-1.0, " -1.00"},
        // Not exact halves in binary: rounded as the nearest printable value.
        {0.005, "  0.01"},   {2.675, "  2.67"},  {1.005, "  1.00"},    {0.045, "  0.04"},
        {4294967.295, "4294967.29"},
    };
    for (const Case& c : cases) EXPECT_EQ(twoDecimals(c.value), c.text) << c.value;
}

TEST(DecimalText, TwoDecimalsRefusesTooSmallBuffer)
{
    char text[4];
    // The padded text takes 6 characters and cannot fit in 4 bytes, whether the value is an exact
    // half or not.
    EXPECT_EQ(formatTwoDecimals(text, sizeof text, 0.125, 6), -1);
    EXPECT_EQ(formatTwoDecimals(text, sizeof text, 1.0, 6), -1);
}

}  // namespace
