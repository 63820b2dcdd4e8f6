// The footprint writer: hand-worked files, and the nanometre grid.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "kicad_footprint.h"
#include "region_outline.h"

namespace {

// The footprint of a bitmap as the program makes it, in memory.
std::string footprintOf(const std::vector<std::string>& picture, const ConvertSettings& settings,
                        const FootprintOptions& options)
{
    FILE* bitmap = std::tmpfile();
    const std::vector<uint8_t> bytes = makeBmp(picture);
    std::fwrite(bytes.data(), 1, bytes.size(), bitmap);
    RegionWalk walk;
    EXPECT_EQ(outlineBitmap(bitmap, settings, walk), CONV_OK);
    std::fclose(bitmap);
    FILE* out = std::tmpfile();
    EXPECT_EQ(writeFootprint(out, walk, settings, options), CONV_OK);
    std::string text(static_cast<size_t>(std::ftell(out)), '\0');
    std::rewind(out);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
    std::fclose(out);
    return text;
}

const std::string HEAD =
    "(footprint \"demo\" (version 20211014) (generator quillet-footprint)\n"
    "  (layer \"F.Cu\")\n"
    "  (attr board_only exclude_from_pos_files exclude_from_bom)\n"
    "  (fp_text reference \"REF**\" (at 0 0) (layer \"F.Fab\") hide\n"
    "    (effects (font (size 1 1) (thickness 0.15)))\n"
    "  )\n"
    "  (fp_text value \"demo\" (at 0 0) (layer \"F.Fab\") hide\n"
    "    (effects (font (size 1 1) (thickness 0.15)))\n"
    "  )\n";

// Two pixels meeting at a corner, 0.1 mm each at 254 dpi: one outline
// through the shared corner, centred on it, and the same on the mask.
TEST(KicadFootprint, CornerPixelsWithTheMaskOpened)
{
    FootprintOptions options;
    options.name = "demo";
    options.layer = "B.Cu";
    options.maskLayer = "B.Mask";
    // Attribute 4: the '#' pixels are drawn.
    const std::string points =
        "      (xy -0.1 -0.1) (xy 0 -0.1) (xy 0 0) (xy 0.1 0) (xy 0.1 0.1) (xy 0 0.1)\n"
        "      (xy 0 0) (xy -0.1 0)\n";
    const std::string expected = HEAD +
        "  (fp_poly (pts\n" + points + "    ) (layer \"B.Cu\") (width 0) (fill solid))\n"
        "  (fp_poly (pts\n" + points + "    ) (layer \"B.Mask\") (width 0) (fill solid))\n"
        ")\n";
    EXPECT_EQ(footprintOf({"#.", ".#"}, settingsFor(254, 254, 4), options), expected);
}

// Attribute 2 mirrors the rows and attribute 0 draws the 0 pixels: the
// lone 0 pixel at the top right becomes one at the top left. At 300 x 100
// dpi a pixel is 0.084667 x 0.254 mm, placed around the centre.
TEST(KicadFootprint, MirroredNegativeAtUnequalResolutions)
{
    FootprintOptions options;
    options.name = "demo";
    const std::string expected = HEAD +
        "  (fp_poly (pts\n"
        "      (xy -0.042333 -0.127) (xy 0.042334 -0.127) (xy 0.042334 0.127) (xy -0.042333 0.127)\n"
        "    ) (layer \"F.Cu\") (width 0) (fill solid))\n"
        ")\n";
    EXPECT_EQ(footprintOf({"#.", "##"}, settingsFor(300, 100, 2), options), expected);
}

TEST(KicadFootprint, NothingDrawnIsAnEmptyFootprint)
{
    FootprintOptions options;
    options.name = "demo";
    EXPECT_EQ(footprintOf({"..", ".."}, settingsFor(300, 300, 4), options), HEAD + ")\n");
}

// Each boundary is placed on its own, so rounding never adds up; a half
// nanometre rounds up.
TEST(KicadFootprint, BoundariesLieAtTheNearestNanometre)
{
    struct Case {
        int64_t index;
        int32_t dpiScaled, decimalScale;
        int64_t nm;
    };
    const std::vector<Case> cases = {
        {1, 300, 1, 84667},          {2, 300, 1, 169333},      {3, 300, 1, 254000},
        {3000, 300, 1, 254000000},   {1, 7227, 100, 351460},   {65535, 1000, 1, 1664589000},
        {1, 101600000, 1, 0},        {2, 101600000, 1, 1},     {6, 101600000, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boundaryNm(c.index, c.dpiScaled, c.decimalScale), c.nm)
            << c.index << " at " << c.dpiScaled << "/" << c.decimalScale;
}

TEST(KicadFootprint, LayersAndMasks)
{
    const std::vector<const char*> expected = {nullptr, "F.Cu",    "In1.Cu",  "In2.Cu", "In3.Cu",
                                               "In4.Cu", "B.Cu",   "F.SilkS", "B.SilkS", nullptr,
                                               nullptr,  nullptr,  nullptr,   nullptr,   nullptr};
    for (int16_t layer = 0; layer < 15; ++layer) {
        const char* got = footprintLayerOf(layer);
        if (expected[layer]) EXPECT_STREQ(got, expected[layer]) << layer;
        else EXPECT_EQ(got, nullptr) << layer;
        const char* mask = maskLayerOf(layer);
        if (layer == 1) EXPECT_STREQ(mask, "F.Mask");
        else if (layer == 6) EXPECT_STREQ(mask, "B.Mask");
        else EXPECT_EQ(mask, nullptr) << layer;
    }
}

TEST(KicadFootprint, NamesAreQuoted)
{
    EXPECT_EQ(quotedName("logo"), "\"logo\"");
    EXPECT_EQ(quotedName("a \"b\" \\c"), "\"a \\\"b\\\" \\\\c\"");
}

TEST(KicadFootprint, AFailedWriteIsReported)
{
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    RegionWalk walk;
    FootprintOptions options;
    options.name = "demo";
    EXPECT_EQ(writeFootprint(full, walk, settingsFor(300, 300), options), CONV_WRITE_ERROR);
    std::fclose(full);
}

TEST(KicadFootprint, DrawingsLargerThanAFootprintAreRefused)
{
    // 2000 rows at 0.9 dpi are 56 m high; 8 columns at 0.1 dpi 2 m wide.
    FILE* bitmap = std::tmpfile();
    const std::vector<uint8_t> bytes = makeBmp(std::vector<std::string>(2000, "########"));
    std::fwrite(bytes.data(), 1, bytes.size(), bitmap);
    RegionWalk walk;
    EXPECT_EQ(outlineBitmap(bitmap, scaledSettings(300, 1, 9, 10, 0), walk), CONV_TOO_TALL);
    EXPECT_EQ(outlineBitmap(bitmap, scaledSettings(1, 10, 300, 1, 0), walk), CONV_TOO_WIDE);
    EXPECT_EQ(outlineBitmap(bitmap, scaledSettings(300, 1, 300, 1, 0), walk), CONV_OK);
    std::fclose(bitmap);
    // 2^31 rows stored top first are 25 mm high at 2147483647 dpi, but
    // more rows than the grid's corners count.
    FILE* tall = std::tmpfile();
    const std::vector<uint8_t> claimed = spoiled(makeBmp(LETTER_F), 22, 0x80000000u, 4);
    std::fwrite(claimed.data(), 1, claimed.size(), tall);
    EXPECT_EQ(outlineBitmap(tall, scaledSettings(300, 1, INT32_MAX, 1, 0), walk), CONV_TOO_TALL);
    std::fclose(tall);
}

}  // namespace
