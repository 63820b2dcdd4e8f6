// The screen judged as board makers judge art: a disc of the minimum must
// fit in every feature and every gap; and its tones in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "fab_measure.h"
#include "halftone.h"
#include "picture_rule.h"
#include "resample.h"
#include "support/photo_like.h"

namespace {

struct Mask {
    int width = 0, height = 0;
    std::vector<uint8_t> drawn;  // 1 = drawn, rows top first
};

// The offsets of a disc `diameter` pixels across, made of the pixels whose
// centres lie within it: centred on a pixel for an odd diameter, on a
// pixel's corner for an even one (the offsets then run from -d/2 to d/2-1).
std::vector<std::pair<int, int>> discOffsets(int diameter) {
    std::vector<std::pair<int, int>> offsets;
    const double centre = diameter % 2 ? 0.0 : -0.5;
    const double r = diameter / 2.0;
    for (int dy = -diameter; dy <= diameter; ++dy)
        for (int dx = -diameter; dx <= diameter; ++dx)
            if ((dx - centre) * (dx - centre) + (dy - centre) * (dy - centre) <= r * r) offsets.push_back({dx, dy});
    return offsets;
}

// The pixels of `set` (1) that no disc wholly inside `set` covers; outside
// the mask counts as `outside`.
std::vector<uint8_t> uncoveredByDiscs(const Mask& m, const std::vector<uint8_t>& set, uint8_t outside, int diameter) {
    const auto disc = discOffsets(diameter);
    const auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= m.width || y >= m.height ? outside : set[size_t(y) * m.width + x];
    };
    std::vector<uint8_t> covered(set.size(), 0);
    for (int y = -diameter; y < m.height + diameter; ++y)
        for (int x = -diameter; x < m.width + diameter; ++x) {
            bool fits = true;
            for (const auto& [dx, dy] : disc)
                if (!at(x + dx, y + dy)) { fits = false; break; }
            if (!fits) continue;
            for (const auto& [dx, dy] : disc) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < m.width && py < m.height) covered[size_t(py) * m.width + px] = 1;
            }
        }
    std::vector<uint8_t> uncovered(set.size());
    for (size_t i = 0; i < set.size(); ++i) uncovered[i] = uint8_t(set[i] && !covered[i]);
    return uncovered;
}

// The sizes of the 8-connected patches of `marked`.
std::vector<size_t> patchSizes(const Mask& m, std::vector<uint8_t> marked) {
    std::vector<size_t> sizes;
    for (size_t start = 0; start < marked.size(); ++start) {
        if (!marked[start]) continue;
        size_t count = 0;
        std::vector<size_t> stack = {start};
        marked[start] = 0;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            ++count;
            const int x = int(i % m.width), y = int(i / m.width);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height) continue;
                    const size_t n = size_t(ny) * m.width + nx;
                    if (marked[n]) { marked[n] = 0; stack.push_back(n); }
                }
        }
        sizes.push_back(count);
    }
    return sizes;
}

// Places where a disc of `diameter` pixels does not fit: thin features
// (drawn pixels no disc inside the drawing covers) and narrow gaps (undrawn
// pixels no disc inside the paper covers, the paper beyond the edge
// included), each patch of at least `diameter` pixels; smaller patches are
// the corners a disc cannot reach, not places.
std::string placesBelow(const Mask& m, int diameter) {
    std::vector<uint8_t> paper(m.drawn.size());
    for (size_t i = 0; i < paper.size(); ++i) paper[i] = uint8_t(!m.drawn[i]);
    std::string found;
    const auto report = [&](const char* kind, const std::vector<uint8_t>& uncovered) {
        for (size_t size : patchSizes(m, uncovered))
            if (size >= size_t(diameter)) found += std::string(kind) + " of " + std::to_string(size) + " pixels; ";
    };
    report("thin feature", uncoveredByDiscs(m, m.drawn, 0, diameter));
    report("narrow gap", uncoveredByDiscs(m, paper, 1, diameter));
    return found;
}

// The board makers' measure of the library on the same mask: the places of
// thin features and of narrow gaps for a disc of `minimumMm`.
FabTally fabTally(const Mask& m, double minimumMm, double dpi) {
    const uint32_t pixels = discPixelsFor(minimumMm / 0.0254, dpi);
    FabMeasure measure;
    EXPECT_TRUE(startFabMeasure(measure, uint32_t(m.width), false, {pixels, pixels}, {pixels, pixels}, 0));
    std::vector<uint8_t> row(size_t(m.width + 7) / 8);
    for (int y = 0; y < m.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < m.width; ++x)
            if (m.drawn[size_t(y) * m.width + x]) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        measureFabRow(measure, row.data());
    }
    return finishFabMeasure(measure);
}

GreyPicture rampLuma(uint32_t width, uint32_t height) {
    GreyPicture ramp{width, height, std::vector<uint8_t>(size_t(width) * height)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) ramp.pixels[size_t(y) * width + x] = uint8_t(255 - 255 * x / (width - 1));
    return ramp;
}

GreyPicture photoLuma(uint32_t width, uint32_t height) {
    const std::vector<uint8_t> rgba = photoLikeRgba(width, height);
    return lumaPicture(rgba.data(), width, height);
}

// Self-check of the judge: a line a pixel under the disc fails, one at it
// passes; a gap likewise; square corners are not places.
TEST(HalftoneJudge, FindsWhatIsBelowTheDiscAndNothingElse) {
    const auto mask = [](const std::vector<std::string>& rows) {
        Mask m{int(rows[0].size()), int(rows.size()), {}};
        for (const std::string& row : rows)
            for (char c : row) m.drawn.push_back(c == '#');
        return m;
    };
    const std::string pad(8, '.');
    std::vector<std::string> line4, line5, gap4, gap5, square;
    for (int i = 0; i < 16; ++i) {
        line4.push_back(pad + "####" + pad);
        line5.push_back(pad + "#####" + pad);
        gap4.push_back("#######....#######");
        gap5.push_back("#######.....#######");
        square.push_back(i < 4 || i >= 12 ? std::string(20, '.') : "...." + std::string(12, '#') + "....");
    }
    EXPECT_NE(placesBelow(mask(line4), 5), "");
    EXPECT_EQ(placesBelow(mask(line5), 5), "");
    EXPECT_NE(placesBelow(mask(gap4), 5), "");
    EXPECT_EQ(placesBelow(mask(gap5), 5), "");
    EXPECT_EQ(placesBelow(mask(square), 5), "");
}

struct ScreenCase {
    double dpi;
    double minimumMm;
};

TEST(Halftone, NoFeatureOrGapBelowTheMinimumOnARampAndAPhoto) {
    for (const ScreenCase& c : std::vector<ScreenCase>{{1000, 0.15}, {600, 0.127}, {2000, 0.1}, {1000, 0.25}}) {
        const int diameter = int(std::ceil(c.minimumMm / 25.4 * c.dpi - 1e-9));
        const uint32_t width = uint32_t(std::lround(12 / 25.4 * c.dpi)), height = width * 3 / 4;
        for (const auto& [name, luma] : {std::pair{"ramp", rampLuma(width, height)},
                                         std::pair{"photo", photoLuma(width, height)}}) {
            for (bool light : {false, true}) {
                const Mask m{int(width), int(height), halftoned(luma, c.minimumMm, c.dpi, c.dpi, light)};
                const std::string where = std::string(name) + " at " + std::to_string(c.dpi) + " dpi, minimum " +
                                          std::to_string(c.minimumMm) + " mm" + (light ? ", light" : "");
                EXPECT_EQ(placesBelow(m, diameter), "") << where;
                const FabTally tally = fabTally(m, c.minimumMm, c.dpi);
                EXPECT_EQ(tally.features.places, 0u) << where;
                EXPECT_EQ(tally.gaps.places, 0u) << where;
                EXPECT_GT(tally.drawnPixels, 0u) << where;
            }
        }
    }
}

// The share of ink in each column of cells of a ramp from white to black.
std::vector<double> rampShares(bool light) {
    const double dpi = 1000, minimum = 0.15;
    const ScreenGeometry screen = screenGeometry(minimum, dpi, dpi);
    const uint32_t width = screen.cellWidth * 40, height = screen.cellHeight * 3;
    const std::vector<uint8_t> drawn = halftoned(rampLuma(width, height), minimum, dpi, dpi, light);
    std::vector<double> shares;
    for (uint32_t cell = 0; cell < 40; ++cell) {
        size_t count = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = cell * screen.cellWidth; x < (cell + 1) * screen.cellWidth; ++x) count += drawn[size_t(y) * width + x];
        shares.push_back(double(count) / (screen.cellWidth * height));
    }
    return shares;
}

// Where the ground turns from paper to copper, the dot beside it and the
// hole beside it both keep the minimum to the cells' common edge, so the
// pair is lighter and darker than its neighbours; their mean keeps the tone.
std::vector<double> withTheGroundChangeAsItsMean(std::vector<double> shares) {
    for (size_t i = 0; i + 1 < shares.size(); ++i) {
        if (shares[i + 1] < shares[i] && i + 2 < shares.size()) {
            shares[i + 1] = (shares[i + 1] + shares[i + 2]) / 2;
            shares.erase(shares.begin() + long(i) + 2);
            break;
        }
    }
    return shares;
}

TEST(Halftone, ARampKeepsItsTonesInOrderFromPaperToSolid) {
    for (bool light : {false, true}) {
        std::vector<double> shares = rampShares(light);
        if (light) std::reverse(shares.begin(), shares.end());
        EXPECT_EQ(shares.front(), 0.0);
        EXPECT_EQ(shares.back(), 1.0);
        const std::vector<double> merged = withTheGroundChangeAsItsMean(shares);
        EXPECT_EQ(merged.size(), shares.size() - 1) << "the ground changes once";
        EXPECT_TRUE(std::is_sorted(merged.begin(), merged.end()));
        EXPECT_GE(std::set<double>(merged.begin(), merged.end()).size(), 8u);
    }
}

TEST(Halftone, TheMeanToneOfAPhotoIsKept) {
    const uint32_t width = 600, height = 450;
    const GreyPicture luma = photoLuma(width, height);
    const std::vector<uint8_t> drawn = halftoned(luma, 0.15, 1000, 1000, false);
    double ink = 0, drawnShare = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        ink += (255 - luma.pixels[i]) / 255.0;
        drawnShare += drawn[i];
    }
    EXPECT_NEAR(drawnShare / drawn.size(), ink / drawn.size(), 0.06);
}

TEST(Halftone, APictureSmallerThanACellIsPaper) {
    const ScreenGeometry screen = screenGeometry(0.15, 1000, 1000);
    const GreyPicture black{screen.cellWidth - 1, 40, std::vector<uint8_t>(size_t(screen.cellWidth - 1) * 40, 0)};
    const std::vector<uint8_t> drawn = halftoned(black, 0.15, 1000, 1000, false);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 1), 0);
}

// A minimum or resolution whose cell has more pixels than 32 bits hold: a
// cell larger than any picture, so the picture is paper, and never a cell
// of the count's low bits (here 5 pixels, 2^32 + 5 before they are cut).
TEST(Halftone, ACellBeyondThirtyTwoBitsIsLargerThanAnyPicture) {
    const double pixel = 25.4 / 1000;
    const double minimum = (4294967300.5 * pixel) / 4 - 2 * pixel;
    for (const auto& [minimumMm, dpi] : {std::pair{minimum, 1000.0}, {1e12, 1000.0}, {0.15, 1e20}}) {
        const ScreenGeometry screen = screenGeometry(minimumMm, dpi, dpi);
        EXPECT_GT(screen.cellWidth, PICTURE_MAX_SIDE) << minimumMm << " mm at " << dpi << " dpi";
        EXPECT_GT(screen.cellHeight, PICTURE_MAX_SIDE) << minimumMm << " mm at " << dpi << " dpi";
        const GreyPicture grey{40, 40, std::vector<uint8_t>(40 * 40, 100)};
        const std::vector<uint8_t> drawn = halftoned(grey, minimumMm, dpi, dpi, false);
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 1), 0) << minimumMm << " mm at " << dpi << " dpi";
    }
}

// A 30 mm photo at 1000 dpi and a 0.15 mm minimum, converted: one FT record
// per run, and far fewer runs than a dither's.
TEST(Halftone, AThirtyMillimetrePhotoConvertsToFewerThanFiftyThousandTracks) {
    const uint32_t width = 1181, height = 886;  // 30 mm by 22.5 mm
    const std::vector<uint8_t> rgba = photoLikeRgba(width, height);
    PictureOptions options;
    options.halftone = true;
    options.minimumMm = 0.15;
    std::vector<uint8_t> bmp;
    ASSERT_EQ(bitmapFromPixels(rgba.data(), width, height, options, bmp), PictureResult::Made);
    const ConversionRun run = runConversion(bmp, settingsFor(1000, 1000, 0));
    ASSERT_EQ(run.result, 0);
    size_t records = 0;
    for (size_t at = run.pcb.find("FT\r\n"); at != std::string::npos; at = run.pcb.find("FT\r\n", at + 1)) ++records;
    EXPECT_GT(records, 10000u);  // the picture is there
    EXPECT_LT(records, 50000u);
    std::cout << "30 mm photo: " << records << " FT records\n";
}

}  // namespace
