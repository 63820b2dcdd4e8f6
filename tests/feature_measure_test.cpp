// The feature measurement against a walk over the pixels, one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bmp_fixture.h"
#include "conversion_findings.h"
#include "feature_measure.h"

namespace {

using Picture = std::vector<std::vector<bool>>;  // [row][column], drawn or not

// A run at least as long as the limit counts as the limit (at least 1).
void walkRun(RunTally& tally, uint32_t length, uint32_t limit)
{
    length = std::min(length, std::max(limit, 1u));
    if (length < limit) ++tally.belowLimit;
    tally.narrowest = std::min(tally.narrowest, length);
}

// The runs of one line of pixels: drawn runs wherever they are, undrawn
// runs only between two drawn pixels.
void walkLine(const std::vector<bool>& line, uint32_t limit, RunTally& features, RunTally& gaps)
{
    size_t start = 0;
    while (start < line.size()) {
        size_t end = start;
        while (end < line.size() && line[end] == line[start]) ++end;
        uint32_t length = static_cast<uint32_t>(end - start);
        if (line[start]) walkRun(features, length, limit);
        else if (start > 0 && end < line.size()) walkRun(gaps, length, limit);
        start = end;
    }
}

FeatureTally walkPicture(const Picture& picture, uint32_t width, uint32_t limitAcross,
                         uint32_t limitDown)
{
    FeatureTally tally;
    tally.featuresAcross.narrowest = tally.gapsAcross.narrowest = std::max(limitAcross, 1u);
    tally.featuresDown.narrowest = tally.gapsDown.narrowest = std::max(limitDown, 1u);
    for (const auto& row : picture) walkLine(row, limitAcross, tally.featuresAcross, tally.gapsAcross);
    for (uint32_t x = 0; x < width; ++x) {
        std::vector<bool> column;
        for (const auto& row : picture) column.push_back(row[x]);
        walkLine(column, limitDown, tally.featuresDown, tally.gapsDown);
    }
    return tally;
}

// The places below the limits, in the terms of the measurement: across,
// the run's leftmost pixel in its row; down, its first row in the order
// measured.
std::vector<FeaturePlace> walkPlaces(const Picture& picture, uint32_t width, uint32_t limitAcross,
                                     uint32_t limitDown)
{
    std::vector<FeaturePlace> places;
    auto walk = [&](const std::vector<bool>& line, uint32_t limit, PlaceDirection direction, uint32_t at) {
        for (size_t start = 0; start < line.size();) {
            size_t end = start;
            while (end < line.size() && line[end] == line[start]) ++end;
            const bool counts = line[start] || (start > 0 && end < line.size());
            if (counts && end - start < limit) {
                FeaturePlace place{line[start] ? PlaceKind::Feature : PlaceKind::Gap, direction,
                                   static_cast<uint8_t>(end - start), at, static_cast<uint32_t>(start)};
                if (direction == PlaceDirection::Across) std::swap(place.column, place.row);
                places.push_back(place);
            }
            start = end;
        }
    };
    for (uint32_t y = 0; y < picture.size(); ++y) walk(picture[y], limitAcross, PlaceDirection::Across, y);
    for (uint32_t x = 0; x < width; ++x) {
        std::vector<bool> column;
        for (const auto& row : picture) column.push_back(row[x]);
        walk(column, limitDown, PlaceDirection::Down, x);
    }
    return places;
}

auto placeKey(const FeaturePlace& p)
{
    return std::make_tuple(p.row, p.column, p.direction, p.kind, p.length);
}

bool placeBefore(const FeaturePlace& a, const FeaturePlace& b) { return placeKey(a) < placeKey(b); }

// The row in which the measurement comes upon a place: a run down is found
// in the row after its end (the paper below, for the last row).
uint32_t foundIn(const FeaturePlace& p)
{
    return p.direction == PlaceDirection::Across ? p.row : p.row + p.length;
}

// The places kept are the first `wanted` that the walk finds, row by row.
void expectFirstPlaces(std::vector<FeaturePlace> kept, std::vector<FeaturePlace> walked, uint32_t wanted)
{
    ASSERT_EQ(kept.size(), std::min<size_t>(walked.size(), wanted)) << "places kept";
    uint32_t lastFound = 0;
    for (const FeaturePlace& p : kept) lastFound = std::max(lastFound, foundIn(p));
    std::sort(kept.begin(), kept.end(), placeBefore);
    std::sort(walked.begin(), walked.end(), placeBefore);
    std::vector<FeaturePlace> left;
    std::set_difference(walked.begin(), walked.end(), kept.begin(), kept.end(), std::back_inserter(left),
                        placeBefore);
    EXPECT_EQ(left.size(), walked.size() - kept.size()) << "a place kept that the walk does not find";
    for (const FeaturePlace& p : left) {
        EXPECT_GE(foundIn(p), lastFound) << "a place left out before one kept: row " << p.row << " column "
                                         << p.column;
        if (testing::Test::HasFailure()) return;
    }
}

// Stores the picture as rows of bits, most significant first, with random
// bits in the padding and after the row, which must not count.
std::vector<uint8_t> storeRow(const std::vector<bool>& drawn, bool zeroBitsDrawn, std::mt19937& random)
{
    std::vector<uint8_t> bytes((drawn.size() + 7) / 8 + 9);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
    for (size_t x = 0; x < drawn.size(); ++x) {
        bool bit = drawn[x] != zeroBitsDrawn;
        uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
        if (bit) bytes[x / 8] |= mask;
        else bytes[x / 8] &= static_cast<uint8_t>(~mask);
    }
    return bytes;
}

// With `told`, the measurement is told whether each row repeats the one
// before, as the conversion tells it; otherwise it finds out itself.
// With `portableCount`, the bits are counted as where the compiler knows
// how (WebAssembly, -mpopcnt). The first `placesWanted` places go to `places`.
FeatureTally measurePicture(const Picture& picture, uint32_t width, bool zeroBitsDrawn,
                            uint32_t limitAcross, uint32_t limitDown, std::mt19937& random,
                            bool told = false, bool portableCount = false, uint32_t placesWanted = 0,
                            std::vector<FeaturePlace>* places = nullptr)
{
    auto measure = std::make_unique<FeatureMeasure>();
    startFeatureMeasure(*measure, width, zeroBitsDrawn, limitAcross, limitDown, placesWanted);
    if (portableCount) measure->countsByInstruction = false;
    for (size_t y = 0; y < picture.size(); ++y) {
        std::vector<uint8_t> bytes = storeRow(picture[y], zeroBitsDrawn, random);
        RowChange change = RowChange::Unknown;
        if (told) change = y > 0 && picture[y] == picture[y - 1] ? RowChange::Same : RowChange::Different;
        measureRow(*measure, bytes.data(), change);
    }
    FeatureTally tally = finishFeatureMeasure(*measure);
    if (places) places->assign(measure->places, measure->places + measure->placeCount);
    return tally;
}

void expectSame(const RunTally& measured, const RunTally& walked, const char* what)
{
    EXPECT_EQ(measured.belowLimit, walked.belowLimit) << what;
    EXPECT_EQ(measured.narrowest, walked.narrowest) << what;
}

// Pictures of runs with random lengths: short specks, long bars and rows
// repeated a random number of times, as drawn artwork has them.
Picture randomPicture(uint32_t width, uint32_t height, std::mt19937& random)
{
    std::uniform_int_distribution<int> style(0, 3);
    int kind = style(random);
    Picture picture;
    while (picture.size() < height) {
        std::vector<bool> row(width);
        uint32_t longest = kind == 0 ? 3 : kind == 1 ? 20 : kind == 2 ? 90 : 400;
        std::uniform_int_distribution<uint32_t> runLength(1, longest);
        bool drawn = random() % 2 != 0;
        for (uint32_t x = 0; x < width;) {
            uint32_t length = runLength(random);
            for (uint32_t k = 0; k < length && x < width; ++k, ++x) row[x] = drawn;
            drawn = !drawn;
        }
        uint32_t repeats = kind < 2 ? 1 + random() % 3 : 1 + random() % 300;
        for (uint32_t k = 0; k < repeats && picture.size() < height; ++k) {
            picture.push_back(row);
            // Now and then a pixel flips in a repeated row.
            if (random() % 5 == 0) picture.back()[random() % width].flip();
        }
    }
    return picture;
}

// Compares the measurement with the walk on random pictures, with limits
// drawn below `limitRange`: the tallies, and the first places, all of them
// or a few.
void expectAgreement(uint32_t seed, uint32_t limitRange, bool portableCount = false)
{
    std::mt19937 random(seed);
    const uint32_t widths[] = {1, 2, 7, 8, 63, 64, 65, 127, 128, 129, 200, 1000, 4097};
    for (int trial = 0; trial < 400; ++trial) {
        uint32_t width = widths[trial % std::size(widths)];
        uint32_t height = 1 + random() % (trial % 7 == 0 ? 700 : 60);
        uint32_t limitAcross = random() % limitRange;
        uint32_t limitDown = random() % limitRange;
        bool zeroBitsDrawn = random() % 2 != 0;
        Picture picture = randomPicture(width, height, random);
        FeatureTally walked = walkPicture(picture, width, std::min(limitAcross, FEATURE_MEASURE_CAP),
                                          std::min(limitDown, FEATURE_MEASURE_CAP));
        const uint32_t placesWanted = trial % 3 == 0 ? 1 + random() % 40 : FEATURE_PLACES_KEPT;
        std::vector<FeaturePlace> places;
        FeatureTally measured = measurePicture(picture, width, zeroBitsDrawn, limitAcross, limitDown, random,
                                               trial % 2 == 0, portableCount, placesWanted, &places);
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << width << " x " << height);
        expectSame(measured.featuresAcross, walked.featuresAcross, "features across");
        expectSame(measured.gapsAcross, walked.gapsAcross, "gaps across");
        expectSame(measured.featuresDown, walked.featuresDown, "features down");
        expectSame(measured.gapsDown, walked.gapsDown, "gaps down");
        expectFirstPlaces(places,
                          walkPlaces(picture, width, std::min(limitAcross, FEATURE_MEASURE_CAP),
                                     std::min(limitDown, FEATURE_MEASURE_CAP)),
                          placesWanted);
        if (testing::Test::HasFailure()) break;
    }
}

TEST(FeatureMeasure, AgreesWithAPixelWalkOnRandomPictures)
{
    expectAgreement(20261223, 300);  // beyond the cap as well
}

// The limits of a few pixels that artwork at 1000 dots per inch has.
TEST(FeatureMeasure, AgreesWithAPixelWalkAtSmallLimits)
{
    expectAgreement(20261224, 8);
}

// The paths for the usual limits with the bits counted as the WebAssembly
// build and builds for processors known to count them do.
TEST(FeatureMeasure, AgreesWithAPixelWalkCountingBitsPortably)
{
    expectAgreement(20261225, 8, true);
}

// Worked by hand: a 3 x 3 ring of drawn pixels with a hole, on paper.
TEST(FeatureMeasure, ARingHasOnePixelWallsAndAOnePixelHole)
{
    const Picture ring = {
        {false, false, false, false, false},
        {false, true, true, true, false},
        {false, true, false, true, false},
        {false, true, true, true, false},
    };
    std::mt19937 random(1);
    FeatureTally tally = measurePicture(ring, 5, false, 2, 2, random);
    // Across: rows 1 and 3 one run of 3, row 2 two runs of 1 and the hole.
    EXPECT_EQ(tally.featuresAcross.narrowest, 1u);
    EXPECT_EQ(tally.featuresAcross.belowLimit, 2u);
    EXPECT_EQ(tally.gapsAcross.narrowest, 1u);
    EXPECT_EQ(tally.gapsAcross.belowLimit, 1u);
    // Down: columns 1 and 3 runs of 3, column 2 two runs of 1 and the hole;
    // the paper above the ring is no gap.
    EXPECT_EQ(tally.featuresDown.narrowest, 1u);
    EXPECT_EQ(tally.featuresDown.belowLimit, 2u);
    EXPECT_EQ(tally.gapsDown.belowLimit, 1u);
    EXPECT_EQ(tally.gapsDown.narrowest, 1u);
}

TEST(FeatureMeasure, RunsAtLeastTheLimitCountAsTheLimit)
{
    Picture bar(300, std::vector<bool>(40, true));  // 40 across, 300 down
    std::mt19937 random(2);
    FeatureTally tally = measurePicture(bar, 40, true, 255, 255, random);  // taken as 63
    EXPECT_EQ(tally.featuresAcross.narrowest, 40u);
    EXPECT_EQ(tally.featuresAcross.belowLimit, 300u);
    EXPECT_EQ(tally.featuresDown.narrowest, FEATURE_MEASURE_CAP);
    EXPECT_EQ(tally.featuresDown.belowLimit, 0u);
    EXPECT_EQ(tally.gapsAcross.belowLimit + tally.gapsDown.belowLimit, 0u);
    EXPECT_EQ(tally.gapsAcross.narrowest, FEATURE_MEASURE_CAP);

    tally = measurePicture(bar, 40, false, 5, 5, random);
    EXPECT_EQ(tally.featuresAcross.narrowest, 5u);
    EXPECT_EQ(tally.featuresDown.narrowest, 5u);
    EXPECT_EQ(tally.featuresAcross.belowLimit + tally.featuresDown.belowLimit, 0u);
}

// A block of 7 x 7 pixels with a hole of 2 x 1, and 2 pixels to its right
// a line 2 pixels wide and 8 tall, at 1000 dots per inch: below 5 mils are
// the hole, the block's walls beside it and above and below it, the line
// across and the gap between block and line. Each place is where an image
// viewer shows it, whichever way the rows are stored and mirrored.
}  // namespace
