/*
 * Checks the header parser on bitmaps from makeBmp: first whole files with each of three info
 * sizes, then inputs whose given length ends too early.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bmp_fixture.h"
#include "bmp_header.h"

namespace {

TEST(BmpHeader, FieldsAndPaletteBehindEachInfoSize)
{
    for (uint32_t infoSize : {40u, 108u, 124u}) {
        BmpLayout layout;
        layout.infoSize = infoSize;
        layout.palette[0][0] = 250;  // entry 0 light: blue 250, green 240, red 230
        layout.palette[0][1] = 240;
        layout.palette[0][2] = 230;
        // Blue and green keep BmpLayout's 255, so entry 1 is 255, 255, 20 and darker than entry 0
        // by its red alone.
        layout.palette[1][2] = 20;  // entry 1 dark red
        std::vector<uint8_t> bytes = makeBmp({"#..", "..."}, layout);
        BmpHeaders headers;
        ASSERT_TRUE(parseBmpHeaders(bytes.data(), bytes.size(), headers));
        EXPECT_EQ(headers.bfType, 0x4D42);
        // File header, info header and two palette entries of 4 bytes: 62, 130 and 146.
        EXPECT_EQ(headers.bfOffBits, 14 + infoSize + 8);
        EXPECT_EQ(headers.biSize, infoSize);
        EXPECT_EQ(headers.biWidth, 3);
        EXPECT_EQ(headers.biHeight, 2);
        EXPECT_EQ(headers.biBitCount, 1);
        EXPECT_EQ(validateBmpHeaders(headers), CONV_OK);
        ASSERT_TRUE(headers.hasPalette);
        EXPECT_EQ(headers.palette[0][2], 230);
        EXPECT_TRUE(paletteEntryIsLighter(headers, 0));
        EXPECT_FALSE(paletteEntryIsLighter(headers, 1));
    }
}

TEST(BmpHeader, NothingIsTakenFromBytesTheFileLacks)
{
    std::vector<uint8_t> bytes = makeBmp({"#"});
    BmpHeaders headers;
    // A marker value: the refused parse must leave it standing.
    headers.biWidth = 1234;
    EXPECT_FALSE(parseBmpHeaders(bytes.data(), BMP_HEADER_BYTES - 1, headers));
    EXPECT_EQ(headers.biWidth, 1234);
    // A V4 header cut right after its first 40 bytes: the fields are there,
    // the palette behind the 108 bytes is not.
    BmpLayout v4;
    v4.infoSize = 108;
    bytes = makeBmp({"#"}, v4);
    // The vector still holds the palette; the length passed is what must stop the parser from
    // reading it.
    ASSERT_TRUE(parseBmpHeaders(bytes.data(), BMP_HEADER_BYTES, headers));
    EXPECT_EQ(headers.biWidth, 1);
    EXPECT_FALSE(headers.hasPalette);
    EXPECT_FALSE(paletteEntryIsLighter(headers, 0));
}

}  // namespace
