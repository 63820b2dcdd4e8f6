// The fast paths of the conversion against plain references: the word-wise
// run encoder against a walk over every pixel, the pass writer against
// writeTrack and printf, its decimal table against printf, the skew table
// against the integer offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert_settings.h"
#include "decimal_text.h"
#include "pcb_capture.h"
#include "run_encoder.h"
#include "skew_offset.h"
#include "support/reference_encoder.h"
#include "track_writer.h"

namespace {

using List = std::vector<int16_t>;

float scaleFor(double dpi) { return static_cast<float>(1000.0 / dpi); }

// Encodes a row held in exactly ceil(width / 8) bytes, so that a read past
// it shows under AddressSanitizer.
List encodeFast(const std::vector<uint8_t>& row, uint32_t width, float scale, uint8_t style)
{
    static std::vector<int16_t> list(RUN_LIST_ENTRIES);
    int32_t count = encodeRow(row.data(), static_cast<uint16_t>(width), scale, style, list.data());
    if (count < 1 || count > RUN_LIST_ENTRIES) return {};
    return List(list.begin(), list.begin() + count);
}

// A row of `width` pixels of value `background` with pixels [from, to) of
// the other value; the unused bits of the last byte are set to `padding`.
std::vector<uint8_t> rowWithRun(uint32_t width, uint32_t from, uint32_t to, bool background,
                                bool padding)
{
    std::vector<uint8_t> row((width + 7) / 8, 0);
    for (uint32_t i = 0; i < row.size() * 8; ++i) {
        bool one = i >= width ? padding : ((i >= from && i < to) != background);
        if (one) row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    return row;
}

const uint8_t STYLES[] = {0, STYLE_TRACK_ZERO, STYLE_REVERSE_ROW,
                          STYLE_TRACK_ZERO | STYLE_REVERSE_ROW};

// Scale 1 takes the encoder's integer path; the others its multiplying one.
// 2000 dpi makes entries of 0, 500 dpi doubles every run.
const float SCALES[] = {1.0f, scaleFor(300), scaleFor(2000), scaleFor(500), scaleFor(751.4), 0.37f};

void expectSameEncoding(const std::vector<uint8_t>& row, uint32_t width, float scale,
                        const std::string& what)
{
    if (width * static_cast<double>(scale) > 65535.0) return;
    for (uint8_t style : STYLES) {
        ASSERT_EQ(encodeFast(row, width, scale, style), encodeRowPixelByPixel(row, width, scale, style))
            << what << " width " << width << " scale " << scale << " style " << int{style};
    }
}

TEST(FastRunEncoder, OneRunAtEveryStartAndEndInShortRows)
{
    // Every run [from, to) in every width up to 72 and a few up to 136: each
    // bit of a byte and both sides of a 64-pixel word boundary, in a last
    // word that is full or partial, with the last byte's unused bits clear
    // or set.
    std::vector<uint32_t> widths;
    for (uint32_t width = 1; width <= 72; ++width) widths.push_back(width);
    for (uint32_t width : {127u, 128u, 129u, 136u}) widths.push_back(width);
    for (uint32_t width : widths) {
        for (uint32_t from = 0; from < width; ++from) {
            for (uint32_t to = from + 1; to <= width; ++to) {
                bool background = (from + to) % 2 == 0;
                std::vector<uint8_t> row = rowWithRun(width, from, to, background, (to % 3) == 0);
                for (float scale : {1.0f, scaleFor(300), scaleFor(2000)}) {
                    ASSERT_EQ(encodeFast(row, width, scale, 0), encodeRowPixelByPixel(row, width, scale, 0))
                        << "width " << width << " run " << from << ".." << to << " scale " << scale;
                }
            }
        }
    }
}

TEST(FastRunEncoder, RunsAroundWordBoundariesOfWideRows)
{
    // Runs that start next to a multiple of 64, the end of the row, or a
    // length of 32767 mils, and end one pixel, about a word or just over
    // 32767 pixels later, or at the end of the row.
    const uint32_t widths[] = {191, 192, 193, 4095, 4097, 32769, 65535};
    const float scales[] = {1.0f, scaleFor(300), scaleFor(500), scaleFor(751.4)};
    for (uint32_t width : widths) {
        std::vector<uint32_t> starts = {0, 1, width - 1};
        for (uint32_t word = 64; word < width; word = word < 640 ? word + 64 : word * 2) {
            for (uint32_t near : {word - 1, word, word + 1}) starts.push_back(near);
        }
        for (uint32_t near : {32766u, 32767u, 32768u, 65533u, 65534u})
            if (near < width) starts.push_back(near);
        for (uint32_t from : starts) {
            for (uint32_t length : {1u, 63u, 64u, 65u, 32767u, 32768u, width}) {
                uint32_t to = std::min(from + length, width);
                std::vector<uint8_t> row = rowWithRun(width, from, to, (from & 1) != 0, (to & 1) != 0);
                for (float scale : scales) {
                    if (width * static_cast<double>(scale) > 65535.0) continue;
                    for (uint8_t style : {uint8_t{0}, uint8_t(STYLE_TRACK_ZERO | STYLE_REVERSE_ROW)}) {
                        ASSERT_EQ(encodeFast(row, width, scale, style),
                                  encodeRowPixelByPixel(row, width, scale, style))
                            << "width " << width << " run " << from << ".." << to << " scale " << scale;
                    }
                }
            }
        }
    }
}

TEST(FastRunEncoder, NoiseAndMixedRowsOfAllSizes)
{
    std::mt19937 random(2024);
    const uint32_t widths[] = {1, 7, 9, 31, 33, 63, 65, 127, 129, 1001, 16384, 20000, 65535};
    for (uint32_t width : widths) {
        for (int trial = 0; trial < 6; ++trial) {
            // Runs of one pixel on average up to runs of hundreds.
            const uint32_t flipEvery = trial < 2 ? 1 : trial < 4 ? 5 : 300;
            std::vector<uint8_t> row((width + 7) / 8, 0);
            bool value = random() & 1;
            for (uint32_t i = 0; i < row.size() * 8; ++i) {
                if (random() % flipEvery == 0) value = !value;
                if (value) row[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
            for (float scale : SCALES) expectSameEncoding(row, width, scale, "trial " + std::to_string(trial));
        }
    }
}

TEST(FastRunEncoder, DensestRowsFillTheListToItsEnd)
{
    // One run per pixel in the widest rows: as many entries as the list is
    // ever asked to hold.
    for (uint32_t width : {65535u, 65534u, 65471u}) {
        std::vector<uint8_t> row((width + 7) / 8, 0x55);
        expectSameEncoding(row, width, 1.0f, "alternating");
        row[row.size() - 3] = 0x0F;  // a few longer runs near the end
        expectSameEncoding(row, width, 1.0f, "alternating, longer runs at the end");
    }
}

TEST(FastRunEncoder, FinalRunOfOnesThatScalesToNothingIsAGap)
{
    // Worked cases of the final-run rule, on either side of a word boundary.
    const float half = scaleFor(2000);
    EXPECT_EQ(encodeFast(rowWithRun(4, 3, 4, false, false), 4, half, 0), (List{-1, -1}));
    // 65 pixels of 0 are 32 mils; the last pixel, 1, scales to 0 and is
    // corrected to 1 mil, closed as a gap.
    EXPECT_EQ(encodeFast(rowWithRun(66, 65, 66, false, true), 66, half, 0), (List{-32, -1}));
    EXPECT_EQ(encodeFast(rowWithRun(66, 65, 66, false, true), 66, half, STYLE_TRACK_ZERO),
              (List{32, 1}));
    // No correction: the entry is 0. Two pixels scale to 1 mil: a track.
    EXPECT_EQ(encodeFast(rowWithRun(65, 64, 65, false, true), 65, half, 0), (List{-32, 0}));
    EXPECT_EQ(encodeFast(rowWithRun(66, 64, 66, false, false), 66, half, 0), (List{-32, 1}));
}

// --- the decimal table ---

std::string printed(long long value)
{
    char text[32];
    int length = std::snprintf(text, sizeof text, "%lld", value);
    return std::string(text, static_cast<size_t>(length));
}

TEST(FastDecimal, TableMatchesPrintfForEveryValueItHolds)
{
    char text[32];
    for (uint32_t value = 0; value <= 65535; ++value) {
        ASSERT_EQ(std::string(text, appendDecimalUpTo65535Unchecked(text, value)), printed(value));
    }
}

TEST(FastDecimal, CheckedVersionFallsBackOutsideTheTable)
{
    char text[32];
    const long long values[] = {0, 9, 65535, 65536, 99999, -1, -65535, 2147483647, -2147483648LL,
                                INT64_MIN, INT64_MAX};
    for (long long value : values) {
        EXPECT_EQ(std::string(text, appendDecimalFast(text, value)), printed(value));
    }
}

// --- the pass writer ---

// A pass as printf writes it: the record format with both Y fields moved
// by the skew offset of their X.
std::string passReference(int32_t rowY, const List& list, int32_t width, int16_t layer, double ratio)
{
    std::string out;
    int32_t penX = 0;
    for (int16_t run : list) {
        if (run <= 0) {
            penX -= run;
            continue;
        }
        int32_t startX = penX;
        penX += run;
        auto yAt = [&](int32_t x) {
            int32_t offset = ratio != 0.0 ? skewOffset(x, ratio) : 0;
            return static_cast<int32_t>(static_cast<uint32_t>(rowY) + static_cast<uint32_t>(offset));
        };
        char record[96];
        int length = std::snprintf(record, sizeof record, "FT\r\n%d %ld %d %ld %d %d 0\r\n", startX,
                                   static_cast<long>(yAt(startX)), penX, static_cast<long>(yAt(penX)),
                                   width, layer);
        out.append(record, static_cast<size_t>(length));
    }
    return out;
}

// The pass as its contract states it: writeTrack for every entry in turn,
// from X 0.
std::string passByRecords(int32_t rowY, const List& list, int32_t width, int16_t layer, double ratio)
{
    TrackSettings settings(layer, ratio);
    PcbCapture capture(1 << 16);
    int32_t penX = 0;
    for (int16_t run : list) writeTrack(rowY, penX, run, width, capture.out);
    return capture.text();
}

// The pass as the writer gives it, through an output buffer of `capacity`
// bytes; a small one makes records straddle many flushes.
std::string passFast(int32_t rowY, const List& list, int32_t width, int16_t layer, double ratio,
                     size_t capacity)
{
    TrackSettings settings(layer, ratio);
    static SkewTable table;
    if (ratio != 0.0) fillSkewTable(table, ratio);
    PcbCapture capture(capacity);
    writePass(rowY, list.data(), static_cast<int32_t>(list.size()), width, &table, capture.out);
    return capture.text();
}

// A run list of `count` entries: tracks and gaps as the noise of a dithered
// row gives them, with zero entries and runs of up to `longest` mils.
List randomList(std::mt19937& random, size_t count, int32_t longest)
{
    List list;
    for (size_t k = 0; k < count; ++k) {
        int32_t magnitude = static_cast<int32_t>(random() % 4 == 0 ? random() % (longest + 1) : random() % 4);
        list.push_back(static_cast<int16_t>(k % 2 == 0 ? magnitude : -magnitude));
    }
    return list;
}

TEST(FastPassWriter, MatchesPrintfRecordByRecord)
{
    std::mt19937 random(99);
    struct Case {
        int32_t rowY;
        int32_t width;
        int16_t layer;
    };
    // Short and long shared text (without skew the tail " rowY width layer
    // 0\r\n" is copied in one piece up to 16 characters: 16, 17 and 18
    // here), and the lowest and highest rowY from which a skew of up to 1 in
    // size at X 65535 still fits 32 bits.
    const Case cases[] = {
        {0, 1, 1},         {9, 3, 13},       {99999, 4, 2},          {-7, 1, 1},
        {1234567, 1, 1},   {12345678, 1, 1}, {123456789, 1, 1},      {123456789, 1000, 13},
        {-2147418113, -32768, -32768},       {2147418112, 30, 1},
    };
    const double ratios[] = {0.0, 0.25, -0.3, 0.3, 1.0, -1.0, 1e-9};
    for (const Case& c : cases) {
        for (double ratio : ratios) {
            List list = randomList(random, 400, 700);
            const std::string reference = passReference(c.rowY, list, c.width, c.layer, ratio);
            ASSERT_EQ(passFast(c.rowY, list, c.width, c.layer, ratio, 200), reference)
                << "rowY " << c.rowY << " width " << c.width << " ratio " << ratio;
            ASSERT_EQ(passByRecords(c.rowY, list, c.width, c.layer, ratio), reference)
                << "rowY " << c.rowY << " width " << c.width << " ratio " << ratio;
        }
    }
}

TEST(FastPassWriter, RowOfFullWidthAndListsBeyondTheTable)
{
    // Tracks up to X 65535, the last X the tables hold, then lists whose
    // magnitudes add up to more, which the writer formats the plain way.
    std::mt19937 random(5);
    List full = {32767, 32767, 1};
    List alternating;
    for (int k = 0; k < 65535; ++k) alternating.push_back(static_cast<int16_t>(k % 2 == 0 ? 1 : -1));
    List lastInTable = {-32767, -32767, 1, 1};  // 65534..65535, then 65535..65536
    List beyond = {-32767, -32767, 1, 5, -3, 32767, 2};
    List manyLong = randomList(random, 300, 32767);
    for (const List* list : {&full, &alternating, &lastInTable, &beyond, &manyLong}) {
        for (double ratio : {0.0, 0.25, -1.0}) {
            ASSERT_EQ(passFast(1000, *list, 3, 1, ratio, 1 << 16), passReference(1000, *list, 3, 1, ratio))
                << "list of " << list->size() << " ratio " << ratio;
        }
    }
}

TEST(FastPassWriter, EmptyAndGapOnlyPassesWriteNothing)
{
    EXPECT_EQ(passFast(5, List{}, 1, 1, 0.0, 200), "");
    EXPECT_EQ(passFast(5, List{-3, 0, -32767}, 1, 1, 0.5, 200), "");
}

TEST(FastSkewTable, MatchesTheIntegerOffsetAtEveryX)
{
    static SkewTable table;
    for (double ratio : {0.25, 0.3, -0.3, 1.0, -1.0, 0.1, -0.7777777, 1e-7}) {
        fillSkewTable(table, ratio);
        for (int32_t x = 0; x < SKEW_TABLE_SIZE; ++x)
            ASSERT_EQ(table.offsetAt[x], skewOffsetInteger(x, ratio)) << "x " << x << " ratio " << ratio;
    }
}

}  // namespace
