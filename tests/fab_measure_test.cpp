// The disc measure against a plain placement of the disc at every pixel,
// and hand-made pictures whose places are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bmp_fixture.h"
#include "conversion_findings.h"
#include "fab_measure.h"

namespace {

using Picture = std::vector<std::vector<bool>>;  // [row in the order measured][column]

Picture blank(int width, int height) { return Picture(height, std::vector<bool>(width, false)); }

void fillBox(Picture& p, int x0, int y0, int width, int height)
{
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) p.at(y).at(x) = true;
}

// A round dot: the pixels whose centres lie within `diameter` of the
// centre (cx, cy), which need not be a pixel's centre or corner.
void fillDot(Picture& p, double cx, double cy, double diameter)
{
    for (int y = 0; y < static_cast<int>(p.size()); ++y)
        for (int x = 0; x < static_cast<int>(p[0].size()); ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (4 * (dx * dx + dy * dy) <= diameter * diameter) p[y][x] = true;
        }
}

// The rows as the measure takes them: bytes, first pixel in the top bit; a
// pixel is stored as a 1 bit when drawn, or as a 0 bit with `zeroBitsDrawn`.
// The byte after the row is garbage, which must not be read.
std::vector<std::vector<uint8_t>> packed(const Picture& picture, bool zeroBitsDrawn)
{
    std::vector<std::vector<uint8_t>> rows;
    for (const auto& line : picture) {
        std::vector<uint8_t> bytes((line.size() + 7) / 8 + 1, 0x00);
        for (size_t x = 0; x < line.size(); ++x)
            if (line[x] != zeroBitsDrawn) bytes[x / 8] ^= static_cast<uint8_t>(0x80 >> (x % 8));
        // The unused bits of the last byte are random, as a BMP leaves them.
        if (line.size() % 8) bytes[line.size() / 8] ^= static_cast<uint8_t>(0x5A >> (line.size() % 8));
        bytes.back() = 0xA5;
        rows.push_back(bytes);
    }
    return rows;
}

struct Measured {
    FabTally tally;
    std::vector<FabPlace> places;
};

Measured measure(const Picture& picture, DiscPixels feature, DiscPixels gap, bool zeroBitsDrawn = false)
{
    auto m = std::make_unique<FabMeasure>();
    const uint32_t width = static_cast<uint32_t>(picture.at(0).size());
    EXPECT_TRUE(startFabMeasure(*m, width, zeroBitsDrawn, feature, gap, 100000));
    for (const auto& row : packed(picture, zeroBitsDrawn)) measureFabRow(*m, row.data());
    Measured result;
    result.tally = finishFabMeasure(*m);
    result.places = m->places;
    return result;
}

// The plain measure: every placement of the disc tried, pixel by pixel.
std::vector<FabPlace> referencePlaces(const Picture& picture, DiscPixels disc, PlaceKind kind)
{
    const std::vector<DiscSpan> spans = discSpans(disc);
    if (spans.empty()) return {};
    const int h = static_cast<int>(picture.size()), w = static_cast<int>(picture[0].size());
    const bool gap = kind == PlaceKind::Gap;
    auto inSet = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return gap;  // the paper is undrawn
        return picture[y][x] != gap;
    };
    std::vector<std::vector<bool>> covered(h, std::vector<bool>(w, false));
    const int across = static_cast<int>(disc.across), down = static_cast<int>(disc.down);
    for (int y0 = -down; y0 <= h; ++y0)
        for (int x0 = -across; x0 <= w; ++x0) {
            bool fits = true;
            for (int j = 0; j < down && fits; ++j)
                for (uint32_t k = 0; k < spans[j].length && fits; ++k)
                    fits = inSet(x0 + static_cast<int>(spans[j].offset + k), y0 + j);
            if (!fits) continue;
            for (int j = 0; j < down; ++j)
                for (uint32_t k = 0; k < spans[j].length; ++k) {
                    const int x = x0 + static_cast<int>(spans[j].offset + k), y = y0 + j;
                    if (x >= 0 && y >= 0 && x < w && y < h) covered[y][x] = true;
                }
        }
    // Each pixel's width: its runs across and down, as far as the disc.
    auto widthAt = [&](int x, int y) {
        int a = 1, d = 1;
        for (int i = x - 1; a < across && inSet(i, y); --i) ++a;
        for (int i = x + 1; a < across && inSet(i, y); ++i) ++a;
        for (int i = y - 1; d < down && i > y - down && inSet(x, i); --i) ++d;
        for (int i = y + 1; d < down && i < y + down && inSet(x, i); ++i) ++d;
        if (a * down <= d * across) return std::make_pair(PlaceDirection::Across, std::min(a, across - 1));
        return std::make_pair(PlaceDirection::Down, std::min(d, down - 1));
    };
    std::vector<FabPlace> places;
    std::vector<std::vector<bool>> seen(h, std::vector<bool>(w, false));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (seen[y][x] || !inSet(x, y) || covered[y][x]) continue;
            FabPlace place;
            place.kind = kind;
            place.row = static_cast<uint32_t>(y);
            place.column = static_cast<uint32_t>(x);
            place.lastRow = place.row;
            place.lastColumn = place.column;
            // The pixels' widths, counted and summed on each axis.
            uint64_t count[2] = {0, 0}, sum[2] = {0, 0};
            bool besideCovered = false;
            std::deque<std::pair<int, int>> todo{{x, y}};
            seen[y][x] = true;
            while (!todo.empty()) {
                auto [px, py] = todo.front();
                todo.pop_front();
                ++place.pixels;
                const uint32_t ux = static_cast<uint32_t>(px), uy = static_cast<uint32_t>(py);
                if (uy > place.lastRow || (uy == place.lastRow && ux < place.lastColumn)) {
                    place.lastRow = uy;
                    place.lastColumn = ux;
                }
                auto [dir, width] = widthAt(px, py);
                const int axis = dir == PlaceDirection::Across ? 0 : 1;
                ++count[axis];
                sum[axis] += static_cast<uint64_t>(width);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        if (inSet(nx, ny) && covered[ny][nx]) besideCovered = true;
                        if (seen[ny][nx]) continue;
                        if (!inSet(nx, ny) || covered[ny][nx]) continue;
                        seen[ny][nx] = true;
                        todo.push_back({nx, ny});
                    }
            }
            // The mean on the axis most pixels took, to the nearest pixel.
            const int axis = count[0] >= count[1] ? 0 : 1;
            place.direction = axis == 0 ? PlaceDirection::Across : PlaceDirection::Down;
            const uint64_t mean = (sum[axis] + count[axis] / 2) / count[axis];
            const uint64_t cap = (axis == 0 ? disc.across : disc.down) - 1;
            place.width = static_cast<uint32_t>(std::min(std::max<uint64_t>(mean, 1), cap));
            // Leftovers beside what a disc covers count from the disc's
            // width; a lone speck or hole always counts.
            if (!besideCovered || place.pixels >= minimumPatch(disc)) places.push_back(place);
        }
    return places;
}

using PlaceKey = std::tuple<int, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t, uint32_t, int>;

std::vector<PlaceKey> keys(const std::vector<FabPlace>& places, PlaceKind kind)
{
    std::vector<PlaceKey> out;
    for (const FabPlace& p : places)
        if (p.kind == kind)
            out.emplace_back(static_cast<int>(p.kind), p.row, p.column, p.lastRow, p.lastColumn, p.pixels, p.width,
                             static_cast<int>(p.direction));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<FabPlace> ofKind(const std::vector<FabPlace>& places, PlaceKind kind)
{
    std::vector<FabPlace> out;
    for (const FabPlace& p : places)
        if (p.kind == kind) out.push_back(p);
    return out;
}

DiscPixels square(uint32_t pixels) { return {pixels, pixels}; }

// Blobs, bars, specks and lines on a random picture, so that features and
// gaps of every width near the disc's come up.
Picture randomPicture(std::mt19937& rng, int width, int height)
{
    Picture p(height, std::vector<bool>(width, false));
    std::uniform_int_distribution<int> shapeCount(1, 12), kind(0, 3);
    const int shapes = shapeCount(rng);
    for (int s = 0; s < shapes; ++s) {
        const int x0 = std::uniform_int_distribution<int>(-4, width)(rng);
        const int y0 = std::uniform_int_distribution<int>(-4, height)(rng);
        const int a = std::uniform_int_distribution<int>(1, 14)(rng);
        const int b = std::uniform_int_distribution<int>(1, 14)(rng);
        const bool draw = std::uniform_int_distribution<int>(0, 4)(rng) != 0;
        const int k = kind(rng);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int dx = x - x0, dy = y - y0;
                bool in = false;
                if (k == 0) in = dx >= 0 && dy >= 0 && dx < a && dy < b;                      // bar
                if (k == 1) in = 4 * (dx * dx * b * b + dy * dy * a * a) <= a * a * b * b;  // blob
                if (k == 2) in = dx >= 0 && dy >= 0 && dx < 40 && std::abs(dx - dy * a / b) < 2;  // slant
                if (k == 3) in = std::uniform_int_distribution<int>(0, 60)(rng) == 0;            // speck
                if (in) p[y][x] = draw;
            }
    }
    return p;
}

TEST(FabMeasure, MatchesThePlainPlacementOnRandomPictures)
{
    const std::vector<DiscPixels> discs = {{2, 2}, {3, 3}, {5, 5}, {6, 6}, {4, 7}, {7, 3}, {9, 9}, {12, 12}};
    std::mt19937 rng(23);
    int placesSeen = 0;
    for (int round = 0; round < 160; ++round) {
        const DiscPixels feature = discs[round % discs.size()];
        const DiscPixels gap = discs[(round / 3 + 2) % discs.size()];
        const int width = std::vector<int>{1, 7, 31, 64, 65, 70, 129}[round % 7];
        const int height = std::uniform_int_distribution<int>(1, 40)(rng);
        Picture picture = randomPicture(rng, width, height);
        // Every fourth picture stretched down, each row repeated up to 30
        // times, for the rows that repeat the one before.
        if (round % 4 == 3) {
            Picture stretched;
            for (const auto& line : picture)
                stretched.insert(stretched.end(), std::uniform_int_distribution<size_t>(1, 30)(rng), line);
            picture = stretched;
        }
        const bool zeroBitsDrawn = round % 2;
        const Measured m = measure(picture, feature, gap, zeroBitsDrawn);
        const auto features = referencePlaces(picture, feature, PlaceKind::Feature);
        const auto gaps = referencePlaces(picture, gap, PlaceKind::Gap);
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(keys(m.places, PlaceKind::Feature), keys(features, PlaceKind::Feature));
        EXPECT_EQ(keys(m.places, PlaceKind::Gap), keys(gaps, PlaceKind::Gap));
        EXPECT_EQ(m.tally.features.places, features.size());
        EXPECT_EQ(m.tally.gaps.places, gaps.size());
        placesSeen += static_cast<int>(features.size() + gaps.size());
        uint64_t drawn = 0;
        for (const auto& line : picture) drawn += static_cast<uint64_t>(std::count(line.begin(), line.end(), true));
        EXPECT_EQ(m.tally.drawnPixels, drawn);
    }
    // The pictures must have given the measure something to find.
    EXPECT_GT(placesSeen, 200);
}

// Dithered noise of every density, on rows of several words, with the discs
// that board makers' figures give at the usual resolutions and some wider
// than two words, so that the word shifts skip whole words.
TEST(FabMeasure, MatchesThePlainPlacementOnNoiseOfEveryDensity)
{
    struct Case {
        double density;
        int width, height;
        DiscPixels feature, gap;
    };
    const std::vector<Case> cases = {
        {0.05, 200, 30, {3, 3}, {4, 4}},   {0.3, 131, 25, {5, 5}, {6, 6}},  {0.5, 300, 20, {6, 6}, {5, 5}},
        {0.7, 257, 24, {8, 8}, {3, 3}},    {0.95, 190, 30, {10, 10}, {8, 8}}, {0.5, 64, 40, {4, 6}, {6, 4}},
        {0.8, 700, 24, {200, 2}, {70, 2}}, {0.2, 700, 24, {255, 9}, {200, 2}},
    };
    std::mt19937 rng(64);
    for (size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        Picture picture = blank(k.width, k.height);
        std::bernoulli_distribution drawn(k.density);
        for (auto& line : picture)
            for (size_t x = 0; x < line.size(); ++x) line[x] = drawn(rng);
        // Bars of ink and of paper, 3 rows high, of every length, and a block of ink above
        // one of paper wider than the discs, among the noise.
        for (int y = 0; y + 3 <= k.height; y += 3) {
            const int length = std::uniform_int_distribution<int>(1, k.width)(rng);
            const int x0 = std::uniform_int_distribution<int>(0, k.width - length)(rng);
            for (int x = x0; x < x0 + length; ++x)
                for (int r = y; r < y + 3; ++r) picture[r][x] = y % 2 == 0;
        }
        fillBox(picture, k.width / 4, 0, k.width / 2, k.height / 2);
        for (int y = k.height / 2; y < k.height; ++y)
            for (int x = k.width / 4; x < 3 * k.width / 4; ++x) picture[y][x] = false;
        const Measured m = measure(picture, k.feature, k.gap, c % 2 == 1);
        const auto features = referencePlaces(picture, k.feature, PlaceKind::Feature);
        const auto gaps = referencePlaces(picture, k.gap, PlaceKind::Gap);
        SCOPED_TRACE("case " + std::to_string(c));
        EXPECT_EQ(keys(m.places, PlaceKind::Feature), keys(features, PlaceKind::Feature));
        EXPECT_EQ(keys(m.places, PlaceKind::Gap), keys(gaps, PlaceKind::Gap));
        EXPECT_EQ(m.tally.features.places, features.size());
        EXPECT_EQ(m.tally.gaps.places, gaps.size());
        EXPECT_FALSE(features.empty() && gaps.empty());
    }
}

TEST(FabMeasure, DiscWidthIsTheFewestWholePixelsAsWideAsTheMinimum)
{
    const std::vector<std::tuple<double, double, uint32_t>> cases = {
        {5.0, 1000, 5},           // exactly 5 pixels, whatever the rounding
        {0.127 / 0.0254, 1000, 5},  // 0.127 mm is 5 mils
        {0.15 / 0.0254, 1000, 6},   // 5.9 mils
        {0.15 / 0.0254, 2000, 12},  // 11.8 pixels
        {5.0, 1200, 6},
        {5.0, 0, 0},
        {0.0, 1000, 0},
        {-1.0, 1000, 0},
        {5.0, 100000, FAB_DISC_CAP + 1},
    };
    for (const auto& [mils, dpi, pixels] : cases) EXPECT_EQ(discPixelsFor(mils, dpi), pixels) << mils << " at " << dpi;
}

TEST(FabMeasure, RoundDotsTwiceTheMinimumPass)
{
    for (uint32_t d : {3u, 5u, 6u, 10u, 16u, 25u}) {
        const int size = static_cast<int>(d) * 4;
        Picture p = blank(size * 4, size * 2);
        // Dots 2d across, centred on pixel centres, corners and in between,
        // with 2d of paper between them.
        fillDot(p, size * 0.5, size * 0.5, 2.0 * d);
        fillDot(p, size * 1.5 + 0.5, size * 0.5 + 0.5, 2.0 * d);
        fillDot(p, size * 2.5 + 0.3, size * 1.5 - 0.2, 2.0 * d);
        fillDot(p, size * 3.5 - 0.45, size * 1.5 + 0.15, 2.0 * d);
        const Measured m = measure(p, square(d), square(d));
        EXPECT_EQ(m.tally.features.places, 0u) << "disc " << d;
        EXPECT_EQ(m.tally.gaps.places, 0u) << "disc " << d;
    }
}

TEST(FabMeasure, SquareCornersAreNotThin)
{
    for (uint32_t d : {3u, 5u, 6u, 10u, 20u, 40u, 64u, 65u}) {
        const int n = static_cast<int>(d);
        Picture p = blank(n * 10, n * 8);
        fillBox(p, n, n, 3 * n, 3 * n);  // a square: four convex corners
        // A cross of arms d wide: four concave corners and eight convex.
        fillBox(p, 6 * n, 2 * n, n, 5 * n);
        fillBox(p, 5 * n, 4 * n, 3 * n, n);
        const Measured m = measure(p, square(d), square(d));
        EXPECT_EQ(m.tally.features.places, 0u) << "disc " << d;
        EXPECT_EQ(m.tally.gaps.places, 0u) << "disc " << d;
    }
}

TEST(FabMeasure, LinesJustUnderTheMinimumFailAndAtItPass)
{
    for (uint32_t d : {2u, 5u, 6u, 12u, 70u}) {
        const int n = static_cast<int>(d);
        for (int width : {n - 1, n}) {
            for (bool acrossRows : {true, false}) {
                // A bar 4d long lying along the rows (its width runs down)
                // or along the columns.
                Picture p = blank(6 * n, 6 * n);
                if (acrossRows) fillBox(p, n, n, 4 * n, width);
                else fillBox(p, n, n, width, 4 * n);
                const Measured m = measure(p, square(d), square(d));
                SCOPED_TRACE("disc " + std::to_string(d) + ", line " + std::to_string(width));
                EXPECT_EQ(m.tally.gaps.places, 0u);
                if (width == n) {
                    EXPECT_EQ(m.tally.features.places, 0u);
                    continue;
                }
                // No disc fits anywhere in the bar: all of it is the place.
                ASSERT_EQ(m.tally.features.places, 1u);
                const FabPlace place = ofKind(m.places, PlaceKind::Feature).at(0);
                EXPECT_EQ(place.width, static_cast<uint32_t>(width));
                EXPECT_EQ(place.direction, acrossRows ? PlaceDirection::Down : PlaceDirection::Across);
                EXPECT_EQ(place.pixels, static_cast<uint64_t>(4 * n * width));
                EXPECT_EQ(place.column, d);
                EXPECT_EQ(place.row, d);
            }
        }
    }
}

TEST(FabMeasure, GapsJustUnderTheMinimumFailAndAtItPass)
{
    for (uint32_t d : {2u, 5u, 6u, 12u, 70u}) {
        const int n = static_cast<int>(d);
        for (int gap : {n - 1, n}) {
            // Two blocks 3d high side by side, `gap` apart, and the edge of
            // the bitmap d - 1 from the second: the paper is no gap.
            Picture p = blank(3 * n + gap + 3 * n + (n - 1), 5 * n);
            fillBox(p, 0, n, 3 * n, 3 * n);
            fillBox(p, 3 * n + gap, n, 3 * n, 3 * n);
            const Measured m = measure(p, square(d), square(d));
            SCOPED_TRACE("disc " + std::to_string(d) + ", gap " + std::to_string(gap));
            EXPECT_EQ(m.tally.features.places, 0u);
            if (gap == n) {
                EXPECT_EQ(m.tally.gaps.places, 0u);
                continue;
            }
            ASSERT_EQ(m.tally.gaps.places, 1u);
            const FabPlace place = ofKind(m.places, PlaceKind::Gap).at(0);
            EXPECT_EQ(place.width, static_cast<uint32_t>(gap));
            EXPECT_EQ(place.direction, PlaceDirection::Across);
            EXPECT_EQ(place.column, static_cast<uint32_t>(3 * n));
            // Discs from the paper above and below reach into the ends of
            // the gap, never beyond d of them.
            EXPECT_GE(place.pixels, static_cast<uint64_t>(gap * n));
            EXPECT_LE(place.pixels, static_cast<uint64_t>(gap * 3 * n));
        }
    }
}

TEST(FabMeasure, LoneSpecksAndHolesArePlacesHoweverSmall)
{
    // A 1-pixel speck, a 2 x 2 speck, a 1-pixel hole in a wide block, and a
    // 1 x 2 spur on that block: the spur is what a disc leaves at an edge,
    // the rest no disc reaches at all.
    Picture p = blank(60, 40);
    p[3][3] = true;
    fillBox(p, 10, 3, 2, 2);
    fillBox(p, 20, 10, 30, 25);
    p[20][35] = false;
    fillBox(p, 30, 8, 1, 2);
    const Measured m = measure(p, square(5), square(5));
    const auto features = ofKind(m.places, PlaceKind::Feature);
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(m.tally.features.narrowest.width, 1u);
    const auto gaps = ofKind(m.places, PlaceKind::Gap);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].column, 35u);
    EXPECT_EQ(gaps[0].row, 20u);
    EXPECT_EQ(gaps[0].width, 1u);
    EXPECT_EQ(gaps[0].pixels, 1u);
}

TEST(FabMeasure, ALineATenthUnderTheMinimumFailsAtEitherResolution)
{
    // 0.15 mm at 2000 by 1000 dots per inch: 12 pixels across, 6 down.
    const double mils = 0.15 / 0.0254;
    const DiscPixels disc{discPixelsFor(mils, 2000), discPixelsFor(mils, 1000)};
    ASSERT_EQ(disc.across, 12u);
    ASSERT_EQ(disc.down, 6u);
    // 0.135 mm: 10 pixels across (a column), 5 down (a row).
    Picture p = blank(80, 60);
    fillBox(p, 10, 5, 10, 40);
    fillBox(p, 40, 10, 38, 5);
    const Measured m = measure(p, disc, disc);
    ASSERT_EQ(m.tally.features.places, 2u);
    EXPECT_EQ(m.tally.gaps.places, 0u);
    // The same lines at 0.1524 mm pass.
    Picture q = blank(80, 60);
    fillBox(q, 10, 5, 12, 40);
    fillBox(q, 40, 10, 38, 6);
    EXPECT_EQ(measure(q, disc, disc).tally.features.places, 0u);
}

TEST(FabMeasure, CountingStopsAtTheCountedPlaces)
{
    // Bars 1 x 3, too thin for a disc of 3, on a grid of 4 by 5 pixels:
    // 120 x 100 places, more than are counted.
    Picture p = blank(480, 500);
    for (int y = 0; y < 500; y += 5)
        for (int x = 0; x < 480; x += 4) fillBox(p, x, y, 1, 3);
    const Measured m = measure(p, square(3), square(0));
    EXPECT_EQ(m.tally.features.places, FAB_PLACES_COUNTED);
    EXPECT_TRUE(m.tally.features.stopped);
    EXPECT_EQ(m.places.size(), FAB_PLACES_COUNTED);
    EXPECT_EQ(m.places.front().row, 0u);
    EXPECT_EQ(m.places.front().pixels, 3u);
    // One fewer row of bars than would reach the count counts them all.
    Picture q = blank(480, 415);
    for (int y = 0; y < 415; y += 5)
        for (int x = 0; x < 480; x += 4) fillBox(q, x, y, 1, 3);
    const Measured all = measure(q, square(3), square(0));
    EXPECT_EQ(all.tally.features.places, 83u * 120u);
    EXPECT_FALSE(all.tally.features.stopped);
}

TEST(FabMeasure, TheConversionGivesThePlacesAsThePictureShowsThem)
{
    // A block 12 x 12 with a one-pixel hole, and a line 2 pixels wide and 10
    // high 5 pixels beside it: at 1000 dpi and 5 mils, the line is too thin,
    // the hole too narrow, and the gap between them as wide as the minimum.
    std::vector<std::string> rows(14, std::string(22, '.'));
    for (int y = 1; y <= 12; ++y)
        for (int x = 1; x <= 12; ++x) rows[y][x] = '#';
    rows[6][6] = '.';
    for (int y = 2; y <= 11; ++y) rows[y][18] = rows[y][19] = '#';
    for (int16_t attribute : {4, 5, 6, 7}) {
        for (bool topDown : {false, true}) {
            BmpLayout layout;
            layout.topDown = topDown;
            ConversionFindings findings;
            findings.minimumMils = 5;
            findings.placesWanted = 100;
            const ConversionRun run = runConversion(makeBmp(rows, layout), settingsFor(1000, 1000, attribute), 1,
                                                    0.0, "", nullptr, &findings);
            SCOPED_TRACE(testing::Message() << "attribute " << attribute << (topDown ? ", top-down" : ""));
            ASSERT_EQ(run.result, CONV_OK);
            ASSERT_TRUE(findings.measured);
            ASSERT_EQ(findings.places.size(), 2u);
            EXPECT_EQ(findings.fab.features.places, 1u);
            EXPECT_EQ(findings.fab.gaps.places, 1u);
            const FabPlace line = ofKind(findings.places, PlaceKind::Feature).at(0);
            EXPECT_EQ(line.column, 18u);
            EXPECT_EQ(line.row, 2u);
            EXPECT_EQ(line.width, 2u);
            EXPECT_EQ(line.direction, PlaceDirection::Across);
            EXPECT_EQ(line.pixels, 20u);
            const FabPlace hole = ofKind(findings.places, PlaceKind::Gap).at(0);
            EXPECT_EQ(hole.column, 6u);
            EXPECT_EQ(hole.row, 6u);
            EXPECT_EQ(hole.width, 1u);
            EXPECT_EQ(hole.pixels, 1u);
        }
    }
}

TEST(FabMeasure, ABlockWithAHoleBesideALineWorkedByHand)
{
    // The page's thin_lines picture (tests/web/test_bitmaps.cpp), with a
    // disc of 5: no disc fits the block (its hole leaves arms of 2 and 3),
    // the line or the gap between them, and the hole is a gap of its own.
    const Picture p = [] {
        const std::vector<std::string> rows = {
            ".............", ".#######..##.", ".#######..##.", ".#######..##.", ".##..###..##.",
            ".#######..##.", ".#######..##.", ".#######..##.", ".........##..", ".............",
        };
        Picture picture;
        for (const std::string& r : rows) {
            std::vector<bool> line;
            for (char c : r) line.push_back(c == '#');
            picture.push_back(line);
        }
        return picture;
    }();
    const Measured m = measure(p, square(5), square(5));
    // kind, first row and column, pixels, width, direction. The block: 35
    // pixels across (30 of 4, 2 of 2, 3 of 3: mean 3.8) and 12 down; the
    // line: 15 across of 2, one down; the gap: 14 across of 2; the hole: 2
    // down of 1.
    using K = std::tuple<int, uint32_t, uint32_t, uint64_t, uint32_t, int>;
    std::vector<K> got;
    for (const FabPlace& q : m.places)
        got.emplace_back(static_cast<int>(q.kind), q.row, q.column, q.pixels, q.width, static_cast<int>(q.direction));
    std::sort(got.begin(), got.end());
    const int F = 0, G = 1, A = 0, D = 1;
    const std::vector<K> expected = {{F, 1, 1, 47, 4, A}, {F, 1, 10, 16, 2, A}, {G, 1, 8, 14, 2, A}, {G, 4, 3, 2, 1, D}};
    EXPECT_EQ(got, expected);
}

// A run below that touches a patch of its own first and then, twice, a
// patch that comb's teeth already joined higher up: the patches join once,
// so the comb is one place of all its pixels.
TEST(FabMeasure, ARunJoiningThreeTeethCountsEachPixelOnce)
{
    const std::vector<std::string> rows = {
        "................", ".#############..", ".#.......#...#..", ".#...#...#...#..",
        ".#...#...#...#..", ".#...#...#...#..", ".....#########..", "................",
    };
    Picture picture;
    for (const std::string& r : rows) {
        std::vector<bool> line;
        for (char c : r) line.push_back(c == '#');
        picture.push_back(line);
    }
    const Measured m = measure(picture, square(5), square(5));
    const std::vector<FabPlace> features = ofKind(m.places, PlaceKind::Feature);
    ASSERT_EQ(features.size(), 1u);
    // The bar 13, the teeth 4 + 4 + 4, the short tooth 3, the bar below 9.
    EXPECT_EQ(features[0].pixels, 37u);
    EXPECT_EQ(keys(m.places, PlaceKind::Feature),
              keys(referencePlaces(picture, square(5), PlaceKind::Feature), PlaceKind::Feature));
}

// Places are listed in the order they complete, a row after their last, as
// the rows come: a gap that ends higher up comes before a line that runs to
// the bottom edge, wherever the gap ends, as far as the row the disc's
// height above the bottom (30 - 5 - 1). (Below it, where the rows have all
// come, each kind completes its last places in turn.)
TEST(FabMeasure, PlacesOfBothKindsComeInTheOrderTheyEnd)
{
    for (int gapEnd = 10; gapEnd <= 25; ++gapEnd) {
        Picture p = blank(40, 30);
        fillBox(p, 2, 2, 8, gapEnd - 1);   // two blocks 3 pixels apart, rows 2..gapEnd
        fillBox(p, 13, 2, 8, gapEnd - 1);
        fillBox(p, 34, 10, 3, 20);         // a line 3 pixels wide down to the last row
        const Measured m = measure(p, square(5), square(5));
        SCOPED_TRACE("gap to row " + std::to_string(gapEnd));
        ASSERT_EQ(m.tally.gaps.places, 1u);
        ASSERT_EQ(m.tally.features.places, 1u);
        ASSERT_EQ(m.places.size(), 2u);
        EXPECT_EQ(m.places[0].kind, PlaceKind::Gap);
        EXPECT_EQ(m.places[1].kind, PlaceKind::Feature);
        EXPECT_LT(m.places[0].lastRow, m.places[1].lastRow);
    }
}

TEST(FabMeasure, DiscsBeyondTheCapAreRefused)
{
    FabMeasure m;
    EXPECT_FALSE(startFabMeasure(m, 10, false, {FAB_DISC_CAP + 1, 5}, {5, 5}, 0));
    EXPECT_FALSE(startFabMeasure(m, 10, false, {5, 5}, {5, FAB_DISC_CAP + 1}, 0));
    EXPECT_TRUE(startFabMeasure(m, 10, false, {FAB_DISC_CAP, FAB_DISC_CAP}, {0, 0}, 0));
}

}  // namespace
