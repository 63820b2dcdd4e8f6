/*
 * Checks encodeRow, which turns a packed row of pixels into signed run lengths in mils, against
 * lists worked by hand, a pixel-by-pixel reference and the scaled width of the row. Rows are
 * either written as text and packed or built directly as bytes, and both kinds go through the
 * encode helpers, which check the entry count and return a copy of the list. The random tests pass
 * over rows whose scaled width exceeds 65535 mils.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert_settings.h"
#include "run_encoder.h"
#include "support/reference_encoder.h"

namespace {

// Mils per pixel: 2000 dpi gives exactly 0.5, while a quotient such as 1000/300 is rounded to the
// nearest float.
float scaleFor(int32_t dpi) { return static_cast<float>(1000.0 / dpi); }

// Pixel rows written as "11000101" (leftmost pixel first) packed MSB first.
std::vector<uint8_t> packRow(const std::string& pixels)
{
    // Rounded up to whole bytes: 10 pixels take 2 bytes, and the 6 unused low bits stay 0.
    std::vector<uint8_t> bytes((pixels.size() + 7) / 8, 0);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    return bytes;
}

std::vector<int16_t> encode(const std::vector<uint8_t>& row, uint32_t width, float scale,
                            uint8_t style)
{
    // One full-size buffer serves every call, so its old entries are overwritten; the copy
    // returned below lets a test keep its list.
    static std::vector<int16_t> list(RUN_LIST_ENTRIES);
    // The width goes in as 16 bits, so 65535 is the widest row a test can pass; 65536 would arrive
    // as 0.
    int32_t count = encodeRow(row.data(), static_cast<uint16_t>(width), scale, style, list.data());
    EXPECT_GE(count, 1);
    EXPECT_LE(count, RUN_LIST_ENTRIES);
    return std::vector<int16_t>(list.begin(), list.begin() + count);
}

std::vector<int16_t> encode(const std::string& pixels, float scale, uint8_t style = 0)
{
    return encode(packRow(pixels), static_cast<uint32_t>(pixels.size()), scale, style);
}

using List = std::vector<int16_t>;

TEST(RunEncoder, WorkedRowAtEachResolutionAndStyle)
{
    const std::string row = "1100010111";
    // Each length is the difference between two edges scaled and cut to whole mils. The edges at
    // pixels 2, 5, 6, 7 and 10 fall at 6, 16, 19, 23 and 33, which gives 6, 10, 3, 4 and 10; the
    // last three pixels scaled alone would give 9.
    EXPECT_EQ(encode(row, scaleFor(300)), (List{6, -10, 3, -4, 10}));
    EXPECT_EQ(encode(row, scaleFor(300), STYLE_TRACK_ZERO), (List{-6, 10, -3, 4, -10}));
    // Each length keeps its sign when the order is turned round, so this is the list above read
    // backwards.
    EXPECT_EQ(encode(row, scaleFor(300), STYLE_TRACK_ZERO | STYLE_REVERSE_ROW),
              (List{-10, 4, -3, 10, -6}));
    EXPECT_EQ(encode(row, scaleFor(1000)), (List{2, -3, 1, -1, 3}));
}

TEST(RunEncoder, SingleEdgesOfTheScale)
{
    // At 300 dpi the single-precision scale lies just below 10/3.
    EXPECT_EQ(static_cast<int32_t>(3 * static_cast<double>(scaleFor(300))), 9);
    EXPECT_EQ(static_cast<int32_t>(6 * static_cast<double>(scaleFor(300))), 19);

    struct Case {
        const char* pixels;
        int32_t dpi;
        List expected;
    };
    // A run that gains no whole mil still has its entry. In "00010" at 0.5 mil per pixel the edges
    // at 3, 4 and 5 fall at 1, 2 and 2, so the last gap is 0.
    const Case cases[] = {
        {"0001", 2000, {-1, -1}},      // final 1 pixel scales to 0: its correction is a gap
        {"00010", 2000, {-1, 1, 0}},   // inside the row the same pixel is a 1-mil track
        {"01101", 2000, {0, 1, -1, 0}},
        {"1", 1000, {1}},
        {"0", 1000, {-1}},
        {"1", 300, {3}},
        {"1", 2000, {0}},
        {"0", 2000, {0}},
        {"0101", 1000, {-1, 1, -1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.pixels, scaleFor(c.dpi)), c.expected) << c.pixels << " @" << c.dpi;
}

TEST(RunEncoder, SplitsRunsLongerThan32767Mils)
{
    // An entry is 16 bits wide, so a longer run becomes full pieces of 32767 and a remainder, all
    // of one sign: 65535 = 2 x 32767 + 1. A run that divides evenly gets no closing 0.
    EXPECT_EQ(encode(std::string(65535, '1'), 1.0f), (List{32767, 32767, 1}));
    EXPECT_EQ(encode(std::string(33000, '1') + std::string(7000, '0'), 1.0f),
              (List{32767, 233, -7000}));
    EXPECT_EQ(encode(std::string(32767, '1'), 1.0f), (List{32767}));
    EXPECT_EQ(encode(std::string(32768, '1'), 1.0f), (List{32767, 1}));
    EXPECT_EQ(encode(std::string(32767, '0'), 2.0f), (List{-32767, -32767}));  // 65534 mils
    EXPECT_EQ(encode(std::string(40000, '0'), 1.0f, STYLE_TRACK_ZERO), (List{32767, 7233}));
}

TEST(RunEncoder, ReversalOfShortLists)
{
    // Lists of one, two, four and five entries, so the reversal is tried both with a middle entry
    // that stays in place and without one.
    EXPECT_EQ(encode("1", 1.0f, STYLE_REVERSE_ROW), (List{1}));
    EXPECT_EQ(encode("110", 1.0f, STYLE_REVERSE_ROW), (List{-1, 2}));
    EXPECT_EQ(encode("10110", 1.0f, STYLE_REVERSE_ROW), (List{-1, 2, -1, 1}));
    EXPECT_EQ(encode("1011001", 1.0f, STYLE_REVERSE_ROW), (List{1, -2, 2, -1, 1}));
}

TEST(RunEncoder, FinestDetailOfTheWidestRowFitsTheList)
{
    // The even pixels are set, so the row starts and ends with a track and each of its 65535
    // pixels is a run of its own, needing as many entries.
    std::string alternating(65535, '0');
    for (size_t i = 0; i < alternating.size(); i += 2) alternating[i] = '1';
    List list = encode(alternating, 1.0f, STYLE_TRACK_ZERO);
    ASSERT_EQ(list.size(), 65535u);
    EXPECT_EQ(list.front(), -1);
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list.back(), -1);
}

TEST(RunEncoder, WordScanMatchesBitByBitWalk)
{
    // Runs starting and ending at every bit of a byte and around word
    // boundaries, widths off multiples of 8, 32 and 64, garbage padding bits.
    std::mt19937 random(12345);
    // Scales above, at and below one mil per pixel, many of them inexact as floats, so that edges
    // are cut at varied fractions.
    const float scales[] = {1.0f, scaleFor(300), scaleFor(2000), scaleFor(7), 0.37f, 2.0f,
                            static_cast<float>(10000.0 / 7514)};
    const uint8_t styles[] = {0, STYLE_TRACK_ZERO, STYLE_REVERSE_ROW,
                              STYLE_TRACK_ZERO | STYLE_REVERSE_ROW};
    for (uint32_t width : {1u, 2u, 7u, 8u, 9u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 129u, 200u,
                           1000u, 4099u}) {
        for (int trial = 0; trial < 40; ++trial) {
            // Four spare bytes follow the row and are filled like the rest, so a scan that runs
            // past the width meets set bits and gives a different list.
            std::vector<uint8_t> row((width + 7) / 8 + 4);
            int density = trial % 4;  // long runs, short runs, noise, single pixels
            bool value = random() & 1;
            for (uint32_t i = 0; i < row.size() * 8; ++i) {
                // The value flips with a chance of 1 in this number at each pixel; with 1 it flips
                // every time, giving strictly alternating pixels.
                uint32_t flip = density == 0 ? 97 : density == 1 ? 7 : density == 2 ? 2 : 1;
                if (random() % flip == 0) value = !value;
                if (value) row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
            for (float scale : scales) {
                // At 7 dpi a pixel is about 143 mils, so a row of 1000 pixels would pass this
                // limit and is skipped at that scale only.
                if (width * static_cast<double>(scale) > 65535.0) continue;
                for (uint8_t style : styles) {
                    ASSERT_EQ(encode(row, width, scale, style),
                              encodeRowPixelByPixel(row, width, scale, style))
                        << "width " << width << " trial " << trial << " scale " << scale;
                }
            }
        }
    }
}

TEST(RunEncoder, MagnitudesAddUpToTheRowWidth)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 200; ++trial) {
        uint32_t width = 1 + random() % 3000;
        float scale = static_cast<float>(1000.0 / (1 + random() % 4000));
        if (width * static_cast<double>(scale) > 65535.0) continue;
        std::vector<uint8_t> row((width + 7) / 8);
        for (auto& byte : row) byte = static_cast<uint8_t>(random());
        int64_t sum = 0;
        for (int16_t entry : encode(row, width, scale, STYLE_TRACK_ZERO)) {
            // -32768 has no positive counterpart in 16 bits, so negating the signs of a list could
            // not represent it.
            ASSERT_NE(entry, -32768);
            sum += entry < 0 ? -entry : entry;
        }
        // Lengths taken between cut edges add up to the last edge, so no rounding builds up: the
        // worked row at 300 dpi gives 6 + 10 + 3 + 4 + 10 = 33, which is 10 pixels scaled and cut.
        EXPECT_EQ(sum, static_cast<int64_t>(width * static_cast<double>(scale)));
    }
}

TEST(RunEncoder, ReadsNothingBeyondThePixelBytes)
{
    // A row of exactly ceil(width / 8) bytes in its own allocation: a read past
    // it shows under AddressSanitizer.
    for (uint32_t width : {1u, 9u, 64u, 70u, 129u}) {
        // The padding bits are set as well: a width of 9 must give 9, not the 16 set bits in its
        // two bytes.
        std::vector<uint8_t> exact((width + 7) / 8, 0xFF);
        List list = encode(exact, width, 1.0f, 0);
        EXPECT_EQ(list, (List{static_cast<int16_t>(width)}));
    }
}

}  // namespace
