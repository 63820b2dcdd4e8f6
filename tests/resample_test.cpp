// Resampling against hand-worked rows and against a plain model in real
// numbers on random pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "resample.h"

namespace {

GreyPicture picture(uint32_t width, uint32_t height, std::vector<uint8_t> pixels) {
    return GreyPicture{width, height, std::move(pixels)};
}

// The weights of the old pixels in one new pixel along an axis, in real
// numbers: the share of each old pixel under the new one when the axis
// shrinks, the two nearest its centre in proportion when it grows.
std::vector<double> modelWeights(uint32_t from, uint32_t to, uint32_t i) {
    std::vector<double> weights(from, 0);
    if (to < from) {
        const double begin = double(i) * from / to, end = double(i + 1) * from / to;
        for (uint32_t j = 0; j < from; ++j) {
            const double overlap = std::min(end, j + 1.0) - std::max(begin, double(j));
            if (overlap > 0) weights[j] = overlap / (end - begin);
        }
    } else {
        const double centre = std::clamp((i + 0.5) * from / to - 0.5, 0.0, from - 1.0);
        const uint32_t j = uint32_t(centre);
        const double part = centre - j;
        weights[j] += 1 - part;
        if (part > 0) weights[j + 1] += part;
    }
    return weights;
}

double modelPixel(const GreyPicture& p, uint32_t width, uint32_t height, uint32_t x, uint32_t y) {
    const std::vector<double> across = modelWeights(p.width, width, x), down = modelWeights(p.height, height, y);
    double sum = 0;
    for (uint32_t j = 0; j < p.height; ++j)
        for (uint32_t k = 0; k < p.width; ++k) sum += down[j] * across[k] * p.pixels[size_t(j) * p.width + k];
    return sum;
}

TEST(Resample, HandWorkedRows) {
    struct Case {
        std::vector<uint8_t> from;
        uint32_t to;
        std::vector<uint8_t> expected;
    };
    const std::vector<Case> cases = {
        {{0, 100, 200, 255}, 2, {50, 228}},           // means of pairs, 227.5 rounded up
        {{0, 200}, 4, {0, 50, 150, 200}},             // centres at -¼, ¼, ¾, 1¼ old pixels
        {{0, 90, 180}, 2, {30, 150}},                 // 1½ old pixels each: (0 + 90/2)/1.5, (90/2 + 180)/1.5
        {{10, 20, 30}, 3, {10, 20, 30}},              // its own size
        {{7}, 5, {7, 7, 7, 7, 7}},
        {{0, 255, 0, 255, 0}, 1, {102}},              // 510 / 5
    };
    for (const Case& c : cases) {
        const GreyPicture row = resampled(picture(uint32_t(c.from.size()), 1, c.from), c.to, 1);
        EXPECT_EQ(row.pixels, c.expected);
        // The same numbers down a column.
        const GreyPicture column = resampled(picture(1, uint32_t(c.from.size()), c.from), 1, c.to);
        EXPECT_EQ(column.pixels, c.expected);
    }
}

TEST(Resample, WithinRoundingOfTheModelOnRandomPictures) {
    std::mt19937 random(24);
    struct Size {
        uint32_t w, h;
    };
    const std::vector<std::pair<Size, Size>> cases = {
        {{17, 11}, {5, 3}},  {{17, 11}, {40, 29}}, {{17, 11}, {6, 30}},
        {{9, 9}, {9, 4}},    {{1, 7}, {3, 2}},     {{31, 3}, {31, 3}},
    };
    for (const auto& [from, to] : cases) {
        std::vector<uint8_t> pixels(size_t(from.w) * from.h);
        for (uint8_t& p : pixels) p = uint8_t(random());
        const GreyPicture source = picture(from.w, from.h, pixels);
        const GreyPicture result = resampled(source, to.w, to.h);
        ASSERT_EQ(result.width, to.w);
        ASSERT_EQ(result.height, to.h);
        for (uint32_t y = 0; y < to.h; ++y)
            for (uint32_t x = 0; x < to.w; ++x)
                ASSERT_LE(std::abs(result.pixels[size_t(y) * to.w + x] - modelPixel(source, to.w, to.h, x, y)), 0.5 + 1.0 / 256)
                    << from.w << "x" << from.h << " to " << to.w << "x" << to.h << " at " << x << "," << y;
    }
}

TEST(Resample, PixelsForASize) {
    struct Case {
        double w, h;
        double inches;
        bool alongWidth;
        double dpiX, dpiY;
        PixelSize expected;
    };
    const std::vector<Case> cases = {
        {300, 120, 30 / 25.4, true, 1000, 1000, {1181, 472}},   // 1181.1 by 472.4
        {300, 120, 30 / 25.4, false, 1000, 1000, {2953, 1181}},  // 2952.8 high side
        {300, 120, 1.0, true, 500, 250, {500, 100}},
        {3, 1000, 0.0004, true, 1000, 1000, {1, 133}},          // a side of less than a pixel: 1
        {10, 10, 100, true, 1000, 1000, {65536, 65536}},        // beyond the widest row
        // An SVG's size in CSS pixels need not be whole: 100.5 by 50 at 1 in
        // across is 1000 by 497.51 pixels.
        {100.5, 50, 1.0, true, 1000, 1000, {1000, 498}},
    };
    for (const Case& c : cases) {
        const PixelSize size = pixelsForSize(c.w, c.h, c.inches, c.alongWidth, c.dpiX, c.dpiY);
        EXPECT_EQ(size.width, c.expected.width);
        EXPECT_EQ(size.height, c.expected.height);
    }
}

}  // namespace
