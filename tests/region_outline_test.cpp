// The region outlines judged by plain means: a flood fill for the regions,
// pixel centres tested against the polygons by crossing count, the
// polygons' areas, and the pixels read from a bitmap compared with where
// the PCB file's tracks lie.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bmp_fixture.h"
#include "bmp_header.h"
#include "outline_fixtures.h"
#include "region_outline.h"
#include "support/autotrax_file.h"

namespace {

using Rows = std::vector<std::string>;

DrawnPixels pixelsOf(const Rows& rows)
{
    DrawnPixels pixels;
    pixels.height = static_cast<uint32_t>(rows.size());
    pixels.width = rows.empty() ? 0 : static_cast<uint32_t>(rows[0].size());
    pixels.wordsPerRow = (pixels.width + 63) / 64;
    pixels.words.assign(size_t{pixels.height} * pixels.wordsPerRow, 0);
    for (uint32_t y = 0; y < pixels.height; ++y)
        for (uint32_t x = 0; x < pixels.width; ++x)
            if (rows[y][x] == '#') pixels.words[y * pixels.wordsPerRow + x / 64] |= uint64_t{1} << (x % 64);
    return pixels;
}

// Region number of every pixel (-1 for undrawn), numbered in the order of
// their first pixel, row by row from the top; 8-connected.
std::vector<int> regionsOf(const Rows& rows, int& count)
{
    const int h = static_cast<int>(rows.size());
    const int w = h ? static_cast<int>(rows[0].size()) : 0;
    std::vector<int> label(static_cast<size_t>(w * h), -1);
    count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (rows[y][x] != '#' || label[y * w + x] >= 0) continue;
            std::vector<std::pair<int, int>> todo{{x, y}};
            label[y * w + x] = count;
            while (!todo.empty()) {
                auto [px, py] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        if (rows[ny][nx] != '#' || label[ny * w + nx] >= 0) continue;
                        label[ny * w + nx] = count;
                        todo.push_back({nx, ny});
                    }
            }
            ++count;
        }
    return label;
}

std::vector<GridPoint> polygon(const RegionOutlines& outlines, size_t k)
{
    const size_t begin = k ? outlines.polygonEnds[k - 1] : 0;
    return {outlines.points.begin() + static_cast<long>(begin),
            outlines.points.begin() + static_cast<long>(outlines.polygonEnds[k])};
}

// Crossing count of a ray from the centre of pixel (x, y) to the right.
bool containsCentre(const std::vector<GridPoint>& p, int x, int y)
{
    const double cx = x + 0.5, cy = y + 0.5;
    bool inside = false;
    for (size_t i = 0; i < p.size(); ++i) {
        const GridPoint a = p[i], b = p[(i + 1) % p.size()];
        if ((a.y > cy) != (b.y > cy)) {
            const double crossX = a.x + (cy - a.y) * (b.x - a.x) / double(b.y - a.y);
            if (crossX > cx) inside = !inside;
        }
    }
    return inside;
}

// Twice the signed area, positive for clockwise as the grid shows it.
long long doubleArea(const std::vector<GridPoint>& p)
{
    long long sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const GridPoint a = p[i], b = p[(i + 1) % p.size()];
        sum += static_cast<long long>(a.x) * b.y - static_cast<long long>(b.x) * a.y;
    }
    return sum;
}

// Whether a horizontal and a vertical edge cross at a point inside both.
bool crossesProperly(GridPoint a, GridPoint b, GridPoint c, GridPoint d)
{
    if (a.y != b.y) std::swap(a, c), std::swap(b, d);
    if (a.y != b.y || c.x != d.x) return false;
    const int hx0 = std::min(a.x, b.x), hx1 = std::max(a.x, b.x);
    const int vy0 = std::min(c.y, d.y), vy1 = std::max(c.y, d.y);
    return hx0 < c.x && c.x < hx1 && vy0 < a.y && a.y < vy1;
}

void expectOutlinesOf(const Rows& rows)
{
    const DrawnPixels pixels = pixelsOf(rows);
    RegionOutlines outlines;
    ASSERT_EQ(outlineRegions(pixels, outlines), CONV_OK);
    int regionCount = 0;
    const std::vector<int> region = regionsOf(rows, regionCount);
    ASSERT_EQ(outlines.polygonEnds.size(), static_cast<size_t>(regionCount));
    const int w = static_cast<int>(pixels.width);
    for (size_t k = 0; k < outlines.polygonEnds.size(); ++k) {
        const std::vector<GridPoint> p = polygon(outlines, k);
        long long pixelCount = 0;
        for (int v : region) pixelCount += v == static_cast<int>(k);
        EXPECT_EQ(doubleArea(p), 2 * pixelCount) << "polygon " << k;
        for (size_t i = 0; i < p.size(); ++i) {
            const GridPoint a = p[i], b = p[(i + 1) % p.size()];
            EXPECT_TRUE((a.x == b.x) != (a.y == b.y)) << "edge " << i << " of polygon " << k;
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x <= w && a.y <= static_cast<int>(pixels.height));
            for (size_t j = 0; j < p.size(); ++j)
                EXPECT_FALSE(crossesProperly(a, b, p[j], p[(j + 1) % p.size()]))
                    << "edges " << i << " and " << j << " of polygon " << k;
        }
        for (int y = 0; y < static_cast<int>(pixels.height); ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(containsCentre(p, x, y), region[y * w + x] == static_cast<int>(k))
                    << "pixel " << x << "," << y << " and polygon " << k;
    }
}

TEST(RegionOutline, EveryFixtureIsExactlyItsRegions)
{
    for (const OutlineFixture& fixture : outlineFixtures()) {
        SCOPED_TRACE(fixture.name);
        Rows negative = fixture.rows;
        for (std::string& row : negative)
            for (char& c : row) c = c == '#' ? '.' : '#';
        expectOutlinesOf(fixture.rows);
        expectOutlinesOf(negative);
    }
}

// Hand-worked: two pixels meeting at a corner are one outline through the
// shared corner; a ring is one outline whose hole hangs on a bridge up to
// its top edge.
TEST(RegionOutline, WorkedExamples)
{
    RegionOutlines corner;
    ASSERT_EQ(outlineRegions(pixelsOf({"#.", ".#"}), corner), CONV_OK);
    const std::vector<GridPoint> cornerExpected = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2},
                                                   {1, 2}, {1, 1}, {0, 1}};
    EXPECT_EQ(corner.points, cornerExpected);

    RegionOutlines ring;
    ASSERT_EQ(outlineRegions(pixelsOf({"###", "#.#", "###"}), ring), CONV_OK);
    // The outer square from its top left corner, clockwise; at (1, 0) down
    // to the hole's top left corner, round the hole anticlockwise, back up.
    const std::vector<GridPoint> ringExpected = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 2}, {2, 1},
                                                 {1, 1}, {1, 0}, {3, 0}, {3, 3}, {0, 3}};
    EXPECT_EQ(ring.points, ringExpected);
    EXPECT_EQ(ring.polygonEnds, std::vector<size_t>{ringExpected.size()});
}

// The walk gives a polygon a few points at a time; wherever it stops, the
// polygons are the same.
TEST(RegionOutline, PointsTakenAFewAtATimeGiveTheSamePolygons)
{
    for (const OutlineFixture& fixture : outlineFixtures()) {
        SCOPED_TRACE(fixture.name);
        const DrawnPixels pixels = pixelsOf(fixture.rows);
        RegionOutlines whole;
        ASSERT_EQ(outlineRegions(pixels, whole), CONV_OK);
        for (size_t room : {1, 2, 3, 7}) {
            RegionOutlines inSteps;
            ASSERT_EQ(outlineRegions(pixels, inSteps, room), CONV_OK);
            EXPECT_EQ(inSteps.points, whole.points) << room;
            EXPECT_EQ(inSteps.polygonEnds, whole.polygonEnds) << room;
        }
    }
}

// The fast walk traces from the pixels what the plain walk finds from its
// contours: the same points of the same polygons in the same order, on the
// fixtures in both polarities and on random pictures of every density, some
// wider than a word of pixels, taken whole and a few points at a time.
TEST(RegionOutline, FastWalkGivesThePlainWalksPolygons)
{
    std::vector<DrawnPixels> pictures;
    for (const OutlineFixture& fixture : outlineFixtures()) {
        Rows negative = fixture.rows;
        for (std::string& row : negative)
            for (char& c : row) c = c == '#' ? '.' : '#';
        pictures.push_back(pixelsOf(fixture.rows));
        pictures.push_back(pixelsOf(negative));
    }
    uint64_t state = 0x9e3779b97f4a7c15u;
    const auto random = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int k = 0; k < 400; ++k) {
        const int width = 1 + static_cast<int>(random() % (k % 4 == 0 ? 150 : 20));
        const int height = 1 + static_cast<int>(random() % 20);
        const uint64_t density = 1 + random() % 7;  // in eighths
        Rows rows(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
        for (std::string& row : rows)
            for (char& c : row)
                if (random() % 8 < density) c = '#';
        pictures.push_back(pixelsOf(rows));
    }
    for (size_t k = 0; k < pictures.size(); ++k) {
        RegionOutlines plain;
        ASSERT_EQ(outlineRegions(pictures[k], plain), CONV_OK);
        for (size_t room : {SIZE_MAX, size_t{1}, size_t{5}}) {
            RegionOutlines fast;
            ASSERT_EQ(traceRegions(pictures[k], fast, room), CONV_OK);
            ASSERT_EQ(fast.points, plain.points) << "picture " << k << ", room " << room;
            ASSERT_EQ(fast.polygonEnds, plain.polygonEnds) << "picture " << k << ", room " << room;
        }
    }
}

TEST(RegionOutline, NothingDrawnGivesNoPolygon)
{
    RegionOutlines outlines;
    ASSERT_EQ(outlineRegions(pixelsOf({"....", "...."}), outlines), CONV_OK);
    EXPECT_TRUE(outlines.points.empty());
    EXPECT_TRUE(outlines.polygonEnds.empty());
}

// The pixels as read from a file, put where the bitmap says they are.
DrawnPixels readPixels(const std::vector<uint8_t>& bitmap, const ConvertSettings& settings,
                       ConvertResult& result)
{
    FILE* file = std::tmpfile();
    std::fwrite(bitmap.data(), 1, bitmap.size(), file);
    BmpHeaders headers;
    DrawnPixels pixels;
    result = readBmpHeaders(file, headers) ? readDrawnPixels(file, headers, settings, pixels) : CONV_BAD_BMP;
    std::fclose(file);
    return pixels;
}

// Every attribute on a bottom-up and a top-down file: the pixels are the
// picture turned as the attribute says, and lie exactly where the PCB
// file's tracks of the same bitmap lie at one mil per pixel.
TEST(RegionOutline, PixelsAreReadAsTheTracksDrawThem)
{
    const Rows picture = outlineFixtures()[0].rows;  // the F
    const int h = static_cast<int>(picture.size()), w = static_cast<int>(picture[0].size());
    for (bool topDown : {false, true})
        for (int16_t attribute = 0; attribute < 8; ++attribute) {
            SCOPED_TRACE("attribute " + std::to_string(attribute) + (topDown ? " top-down" : ""));
            BmpLayout layout;
            layout.topDown = topDown;
            const std::vector<uint8_t> bitmap = makeBmp(picture, layout);
            const ConvertSettings settings = settingsFor(1000, 1000, attribute);
            ConvertResult result = CONV_OK;
            const DrawnPixels pixels = readPixels(bitmap, settings, result);
            ASSERT_EQ(result, CONV_OK);
            ASSERT_EQ(pixels.width, static_cast<uint32_t>(w));
            ASSERT_EQ(pixels.height, static_cast<uint32_t>(h));

            std::set<std::pair<int, int>> tracked;  // (x, y) on the grid
            const AutotraxFile pcb = readAutotrax(runConversion(bitmap, settings).pcb);
            ASSERT_EQ(pcb.error, "");
            for (const FtRecord& r : pcb.records)
                for (long x = r.x1; x < r.x2; ++x) tracked.insert({int(x), h - 1 - int(r.y1)});

            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int fromX = (attribute & ATTR_YMIRROR) ? w - 1 - x : x;
                    const int fromY = (attribute & ATTR_XMIRROR) ? h - 1 - y : y;
                    const bool one = picture[fromY][fromX] == '#';
                    const bool drawn = (attribute & ATTR_NEGATIVE) ? one : !one;
                    EXPECT_EQ(isDrawn(pixels, x, y), drawn) << x << "," << y;
                    EXPECT_EQ(tracked.count({x, y}) == 1, drawn) << x << "," << y;
                }
        }
}

TEST(RegionOutline, RefusesWhatTheConversionRefuses)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bitmap;
        ConvertSettings settings;
        ConvertResult expected;
    };
    const std::vector<uint8_t> f = makeBmp(LETTER_F);
    const std::vector<Case> cases = {
        {"two bits a pixel", spoiled(f, 28, 2, 2), settingsFor(300, 300), CONV_NOT_MONO},
        {"compressed", spoiled(f, 30, 1, 4), settingsFor(300, 300), CONV_COMPRESSED},
        {"cut short", std::vector<uint8_t>(f.begin(), f.end() - 9), settingsFor(300, 300), CONV_BAD_BMP},
        {"wider than 65535 mils", f, scaledSettings(5, 100, 300, 1, 0), CONV_TOO_WIDE},
        {"no pixels across", spoiled(f, 18, 0, 4), settingsFor(300, 300), CONV_BAD_BMP},
    };
    for (const Case& c : cases) {
        ConvertResult result = CONV_OK;
        readPixels(c.bitmap, c.settings, result);
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

}  // namespace
