// A corpus of broken and unusual bitmaps, each with the result it must get.
// The basic refusals (signature, reserved fields, info sizes 0, 12 and 64,
// 4 and 24 bits, short files, one byte of pixel data missing) are in
// convert_bitmap_test.cpp; this file covers the rest of the corpus and the
// message and exit status a user sees for one case of every kind.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "convert_bitmap.h"
#include "quillet_command.h"
#include "support/files.h"
#include "support/program_run.h"

namespace {

// 6 x 5 pixels: rows of 4 bytes, pixel data at 62, 82 bytes in all.
const std::vector<std::string> PICTURE = {
    "######",
    "#.....",
    "####..",
    "#..#..",
    "#....#",
};
constexpr uint32_t PIXEL_OFFSET = 62;
constexpr uint32_t FILE_BYTES = 82;

enum Field : size_t {
    OFF_BITS = 10,
    INFO_SIZE = 14,
    WIDTH = 18,
    HEIGHT = 22,
    BIT_COUNT = 28,
    COMPRESSION = 30,
};

struct Spoil {
    const char* what;
    Field field;
    uint32_t value;
    ConvertResult result;
};

std::vector<uint8_t> spoiled(std::vector<uint8_t> bytes, Field field, uint32_t value)
{
    if (field == BIT_COUNT) putU16(bytes, field, static_cast<uint16_t>(value));
    else putU32(bytes, field, value);
    return bytes;
}

bool reported(const ConversionRun& run)
{
    return run.console.find("\nPhysical Size(inches) -> ") != std::string::npos;
}

TEST(BadBitmapCorpus, HeaderFieldsOfTheWholePicture)
{
    std::vector<Spoil> cases = {
        {"info size 0xFFFFFFFF", INFO_SIZE, 0xFFFFFFFF, CONV_BAD_BMP},
        {"0 bits per pixel", BIT_COUNT, 0, CONV_NOT_MONO},
        {"8 bits per pixel", BIT_COUNT, 8, CONV_NOT_MONO},
        {"32 bits per pixel", BIT_COUNT, 32, CONV_NOT_MONO},
        // 65535 pixels pass the width limit at 1000 dpi, but the file holds
        // 4 bytes a row where 8192 are needed.
        {"width 65535", WIDTH, 65535, CONV_BAD_BMP},
        {"width 65536", WIDTH, 65536, CONV_TOO_WIDE},
        {"width 0x7FFFFFFF", WIDTH, 0x7FFFFFFF, CONV_TOO_WIDE},
        {"width -0x80000000", WIDTH, 0x80000000, CONV_BAD_BMP},
        {"pixels at the end of the file", OFF_BITS, FILE_BYTES, CONV_BAD_BMP},
        {"pixels past the end of the file", OFF_BITS, 1000, CONV_BAD_BMP},
        {"pixels at 0xFFFFFFFF", OFF_BITS, 0xFFFFFFFF, CONV_BAD_BMP},
    };
    // Every compression but 0, the codes of the format and two beyond them.
    for (uint32_t code : {1u, 2u, 3u, 4u, 5u, 6u, 11u, 12u, 13u, 0x80000000u, 0xFFFFFFFFu})
        cases.push_back({"compressed", COMPRESSION, code, CONV_COMPRESSED});

    const std::vector<uint8_t> good = makeBmp(PICTURE);
    ASSERT_EQ(good.size(), FILE_BYTES);
    for (const Spoil& c : cases) {
        ConversionRun run = runConversion(spoiled(good, c.field, c.value), settingsFor(1000, 1000));
        EXPECT_EQ(run.result, c.result) << c.what << " " << c.value;
        EXPECT_EQ(run.pcb, "") << c.what << " " << c.value;
        EXPECT_TRUE(reported(run)) << c.what << " " << c.value;
    }
}

TEST(BadBitmapCorpus, HeightsOfAFileWithoutPixels)
{
    struct Case {
        uint32_t height;
        ConvertResult result;
        std::string pcb;
    };
    const Case cases[] = {
        {0, CONV_OK, pcbFile("")},  // no row is needed, none is drawn
        {0xFFFFFFFF, CONV_BAD_BMP, ""},
        {0x7FFFFFFF, CONV_BAD_BMP, ""},
        {0x80000000, CONV_BAD_BMP, ""},
    };
    std::vector<uint8_t> headersOnly = makeBmp({});
    ASSERT_EQ(headersOnly.size(), PIXEL_OFFSET);
    putU32(headersOnly, WIDTH, 6);
    for (const Case& c : cases) {
        ConversionRun run = runConversion(spoiled(headersOnly, HEIGHT, c.height), settingsFor(1000, 1000));
        EXPECT_EQ(run.result, c.result) << c.height;
        EXPECT_EQ(run.pcb, c.pcb) << c.height;
        EXPECT_TRUE(reported(run)) << c.height;
    }
}

TEST(BadBitmapCorpus, PixelsInsideTheHeadersAreTakenAsTheyStand)
{
    // bfOffBits is not checked: rows taken from the headers themselves give
    // the drawing of a bitmap whose pixel bytes are those header bytes.
    for (uint32_t offset : {0u, 14u, 34u}) {
        std::vector<uint8_t> odd = spoiled(makeBmp(PICTURE), OFF_BITS, offset);
        std::vector<uint8_t> same = makeBmp(PICTURE);
        std::copy(odd.begin() + offset, odd.begin() + offset + 20, same.begin() + PIXEL_OFFSET);
        ConversionRun run = runConversion(odd, settingsFor(1000, 1000));
        EXPECT_EQ(run.result, CONV_OK) << offset;
        EXPECT_EQ(run.pcb, runConversion(same, settingsFor(1000, 1000)).pcb) << offset;
        EXPECT_GT(run.pcb.size(), 19u) << offset;
    }
}

// What follows the header report on standard output; empty when the
// program printed none.
std::string afterReport(const std::string& out)
{
    size_t line = out.rfind("\nPhysical Size(inches) -> ");
    if (line == std::string::npos) return "";
    size_t end = out.find('\n', line + 1);
    return end == std::string::npos ? "" : out.substr(end + 1);
}

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(BadBitmapCorpus, WhatTheUserSeesForEachKind)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bitmap;
        bool report;          // the header report comes before the message
        const char* message;  // the last thing printed
        int status;
    };
    const std::vector<uint8_t> good = makeBmp(PICTURE);
    BmpLayout v5;
    v5.infoSize = 124;
    const Case cases[] = {
        {"61 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 61), false,
         "\aBMP file is bad or not bmp!\n", 255},
        {"8 bits", spoiled(good, BIT_COUNT, 8), true, "\aBMP file must be Black_White type!\n", 254},
        // The one closing message without a line end: the program has always printed it so.
        {"compressed", spoiled(good, COMPRESSION, 2), true, "\aCannot display compressed BMP!", 253},
        {"too wide", spoiled(good, WIDTH, 65536), true, "\aWIDTH of BMP file 'in.bmp' is too large!\n", 252},
        {"negative width", spoiled(good, WIDTH, 0x80000000), true, "\aBMP file is bad or not bmp!\n", 255},
        {"pixels past the end", spoiled(good, OFF_BITS, 1000), true, "\aBMP file is bad or not bmp!\n", 255},
        {"info size 124", makeBmp(PICTURE, v5), true, "File was converted successfully!\n", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        writeFile(dir.file("in.bmp"), c.bitmap);
        // Attribute 0 draws the dark pixels: no hint about the colours follows.
        ProgramRun run = runPiped(quillet({"in.bmp", "out.pcb", "1000", "1000", "0"}),
                                  runIn(dir.path));
        EXPECT_TRUE(run.exited) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        if (c.report) {
            EXPECT_EQ(afterReport(run.out), c.message) << c.what << ":\n" << run.out;
        } else {
            EXPECT_TRUE(endsWith(run.out, std::string("-------\n") + c.message)) << c.what << ":\n" << run.out;
        }
        std::string pcb = readFile(dir.file("out.pcb"));
        if (c.status == 0) {
            EXPECT_EQ(pcb, runConversion(good, settingsFor(1000, 1000, 0)).pcb) << c.what;
        } else {
            EXPECT_EQ(pcb, "") << c.what;
            EXPECT_EQ(fileLength(dir.file("out.pcb")), 0) << c.what;
        }
    }
}

}  // namespace
