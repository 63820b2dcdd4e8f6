// The picture rule against a plain model of it on a table of pictures, and
// its BMP against the shared fixture builder.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "picture_rule.h"
#include "support/picture_model.h"

namespace {

// Runs pixels made in memory through the picture rule and checks the greys, the BMP bytes and the
// refusals that come back. A seeded table of RGBA pictures feeds two tests: one compares each luma
// with the model's, the other turns the model's luma into rows of '#' and '.', builds a BMP from
// them and compares it whole with the rule's. The other tests use small fixed inputs with answers
// worked by hand. No state is shared: each test builds its own pixels.
struct Picture {
    std::string name;
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> rgba;
};

std::vector<Picture> pictureTable() {
    // The fixed seed gives the same pictures on each call and run. The pictures draw from one
    // generator in turn, so adding a random one changes those after it.
    std::mt19937 random(24);
    const auto byte = [&random]() { return uint8_t(random() & 0xff); };
    // 37 one-bit pixels fill 4 bytes and 5 bits of a fifth, and BMP rows are padded to 8 bytes, so
    // mistakes in the last byte or the padding show.
    const uint32_t w = 37, h = 5;  // not a whole number of bytes or words per row
    std::vector<Picture> table;
    const auto add = [&](const std::string& name, auto pixel) {
        Picture p{name, w, h, {}};
        for (uint32_t i = 0; i < w * h; ++i) {
            const std::vector<uint8_t> px = pixel(i);
            p.rgba.insert(p.rgba.end(), px.begin(), px.end());
        }
        table.push_back(p);
    };
    // 7 shares no factor with 256, so the 185 pixels get 185 different greys.
    add("every grey level", [](uint32_t i) {
        const uint8_t g = uint8_t(i * 7 % 256);
        return std::vector<uint8_t>{g, g, g, 255};
    });
    // A braced list is evaluated from left to right, so the channels take the random bytes in a
    // fixed order.
    add("random colours, opaque", [&](uint32_t) { return std::vector<uint8_t>{byte(), byte(), byte(), 255}; });
    add("random colours under full and zero alpha",
        [&](uint32_t) { return std::vector<uint8_t>{byte(), byte(), byte(), uint8_t(byte() & 1 ? 255 : 0)}; });
    add("random colours, semi-transparent", [&](uint32_t) { return std::vector<uint8_t>{byte(), byte(), byte(), byte()}; });
    add("black at every alpha", [](uint32_t i) { return std::vector<uint8_t>{0, 0, 0, uint8_t(i * 11 % 256)}; });
    return table;
}

TEST(PictureRule, HandWorkedValues) {
    EXPECT_EQ(onWhite(0, 0), 255);      // fully clear: white, whatever the colour
    EXPECT_EQ(onWhite(37, 255), 37);    // opaque: the colour itself
    EXPECT_EQ(onWhite(100, 128), 177);  // (12800 + 32385 + 127) div 255 = 45312 div 255
    EXPECT_EQ(lumaOnWhite(255, 0, 0, 255), 76);   // (19595·255 + 32768) >> 16
    EXPECT_EQ(lumaOnWhite(0, 255, 0, 255), 150);  // (38470·255 + 32768) >> 16
    EXPECT_EQ(lumaOnWhite(0, 0, 255, 255), 29);   // (7471·255 + 32768) >> 16
    // The three weights add up to 65536, so white comes back as exactly 255.
    EXPECT_EQ(lumaOnWhite(255, 255, 255, 255), 255);
    EXPECT_EQ(lumaOnWhite(0, 0, 0, 0), 255);
}

TEST(PictureRule, LumaMatchesTheModelOnEveryPicture) {
    for (const Picture& p : pictureTable()) {
        const GreyPicture luma = lumaPicture(p.rgba.data(), p.width, p.height);
        // Stops here on a wrong size, before the loop uses the index on both buffers.
        ASSERT_EQ(luma.pixels.size(), size_t(p.width) * p.height);
        for (size_t i = 0; i < luma.pixels.size(); ++i) {
            const uint8_t* px = p.rgba.data() + 4 * i;
            ASSERT_EQ(luma.pixels[i], modelLuma(px[0], px[1], px[2], px[3])) << p.name << ", pixel " << i;
        }
    }
}

// The BMP the rule writes against the fixture builder's, which stores a
// '#' as bit 1: undrawn pixels are '#'.
TEST(PictureRule, BmpMatchesTheFixtureBuilderAtThresholdsAndBothChoices) {
    for (const Picture& p : pictureTable()) {
        // 1 and 255 are the ends of the range, where an off-by-one in the comparison would show on
        // black or white.
        for (int threshold : {1, 2, 100, 128, 200, 255}) {
            for (bool light : {false, true}) {
                PictureOptions options;
                options.threshold = threshold;
                options.light = light;
                // The two resolutions differ so that swapped header fields would be caught.
                options.dpiX = 1000;
                options.dpiY = 600;
                std::vector<uint8_t> bmp;
                ASSERT_EQ(bitmapFromPixels(p.rgba.data(), p.width, p.height, options, bmp), PictureResult::Made);
                std::vector<std::string> rows(p.height, std::string(p.width, '.'));
                for (uint32_t i = 0; i < p.width * p.height; ++i) {
                    const uint8_t* px = p.rgba.data() + 4 * i;
                    const int luma = modelLuma(px[0], px[1], px[2], px[3]);
                    const bool drawn = light ? luma >= threshold : luma < threshold;
                    if (!drawn) rows[i / p.width][i % p.width] = '#';
                }
                std::vector<uint8_t> expected = makeBmp(rows);
                putU32(expected, 38, 39370);  // 1000 / 0.0254 = 39370.08
                putU32(expected, 42, 23622);  // 600 / 0.0254 = 23622.05
                putU32(expected, 50, 2);      // both colours important
                EXPECT_EQ(bmp, expected) << p.name << ", threshold " << threshold << (light ? ", light" : "");
            }
        }
    }
}

TEST(PictureRule, ThresholdIsClampedAndResolutionRounded) {
    // White (255), black (0) and a grey of luma 254.
    const std::vector<uint8_t> rgba = {255, 255, 255, 255, 0, 0, 0, 255, 254, 254, 254, 255};
    // Gives the first byte of pixels, at 62 after headers of 14 and 40 bytes and two 4-byte
    // colours, and the horizontal pixels per metre, stored low byte first at 38.
    const auto firstByteAndPpm = [&](int threshold, bool light, double dpi) {
        PictureOptions options;
        options.threshold = threshold;
        options.light = light;
        options.dpiX = options.dpiY = dpi;
        std::vector<uint8_t> bmp;
        EXPECT_EQ(bitmapFromPixels(rgba.data(), 3, 1, options, bmp), PictureResult::Made);
        return std::make_pair(int(bmp[62]), uint32_t(bmp[38] | bmp[39] << 8 | bmp[40] << 16 | uint32_t(bmp[41]) << 24));
    };
    // Undrawn pixels are the 1 bits, from the byte's top bit.
    EXPECT_EQ(firstByteAndPpm(0, false, 1000).first, 0xA0);    // as 1: only black drawn
    EXPECT_EQ(firstByteAndPpm(999, false, 1000).first, 0x80);  // as 255: black and 254 drawn, white not
    EXPECT_EQ(firstByteAndPpm(999, true, 1000).first, 0x60);   // light at 255: only white drawn
    EXPECT_EQ(firstByteAndPpm(-5, true, 1000).first, 0x40);    // light at 1: all but black
    EXPECT_EQ(firstByteAndPpm(128, false, 0.0127).second, 1u);  // 0.5 rounds up
    // Far beyond the field, so it is held at the largest signed 32-bit value.
    EXPECT_EQ(firstByteAndPpm(128, false, 1e12).second, 0x7fffffffu);
}

TEST(PictureRule, RefusalsLeaveNoBmp) {
    const std::vector<uint8_t> rgba(4 * 4, 0);
    struct Case {
        uint32_t width, height;
        PictureOptions options;
        PictureResult result;
    };
    // One bad axis is enough: here the horizontal one, below the vertical one.
    PictureOptions noDpi;
    noDpi.dpiX = 0;
    PictureOptions nanDpi;
    // NaN compares false with every number, so a plain test for zero or less would let it through.
    nanDpi.dpiY = std::numeric_limits<double>::quiet_NaN();
    PictureOptions oneSide;
    oneSide.width = 5;
    PictureOptions huge;
    // Few pixels, but one side too long; the next case has both sides one shorter than this and is
    // refused for its 4294836225 pixels.
    huge.width = 65536;
    huge.height = 1;
    PictureOptions tooMany;
    tooMany.width = 65535;
    tooMany.height = 65535;
    PictureOptions badMinimum;
    badMinimum.halftone = true;
    badMinimum.minimumMm = 0;
    const std::vector<Case> cases = {
        {0, 4, {}, PictureResult::Empty},          {2, 2, oneSide, PictureResult::Empty},
        {2, 2, noDpi, PictureResult::BadDpi},      {2, 2, nanDpi, PictureResult::BadDpi},
        {2, 2, huge, PictureResult::TooLarge},     {2, 2, tooMany, PictureResult::TooLarge},
        {2, 2, badMinimum, PictureResult::BadMinimum},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the check for empty shows that a refusal clears the buffer.
        std::vector<uint8_t> bmp = {1, 2, 3};
        EXPECT_EQ(bitmapFromPixels(rgba.data(), c.width, c.height, c.options, bmp), c.result);
        EXPECT_TRUE(bmp.empty());
    }
}

}  // namespace
