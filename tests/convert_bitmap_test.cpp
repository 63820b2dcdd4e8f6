/*
 * Converts small hand-made bitmaps and compares the result code, the console text and the exact
 * bytes of the PCB file. Except for the file-size test, which calls convertBitmap in a child
 * process, the tests go through runConversion: makeBmp builds the bitmap, putU16 and putU32
 * overwrite single header fields, and ft and pcbFile spell out the expected records. Together the
 * cases fix an order: style first, then the default-resolution question, the header report, the
 * checks of header and drawing size, and only then output. A refused conversion must therefore
 * leave the PCB file empty.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bmp_fixture.h"
#include "convert_bitmap.h"
#include "track_writer.h"

namespace {

// What an accepted bitmap without tracks gives. It is not an empty string, so it tells such a
// bitmap apart from a refused one.
std::string emptyPcb() { return pcbFile(""); }

TEST(ConvertBitmap, LetterFAtEachAttribute)
{
    struct Case {
        int16_t attribute;
        std::string records;
    };
    // The row at Y 1 shows the choices: its single 1 pixel is X 0 to 1 with attribute 4, its five
    // 0 pixels are X 1 to 6 with 0, and the Y mirror puts the 1 pixel at X 5 to 6 with 6. With 3
    // the full row comes first and has no 0 bits, so the records start at Y 1.
    const Case cases[] = {
        // 4: bits that are 1 are copper, bottom row first at Y 0.
        {4, ft(0, 0, 1, 0, 1) + ft(0, 1, 1, 1, 1) + ft(0, 2, 4, 2, 1) + ft(0, 3, 1, 3, 1) +
                ft(0, 4, 6, 4, 1)},
        // 0: bits that are 0 are copper; the full top row leaves no track.
        {0, ft(1, 0, 6, 0, 1) + ft(1, 1, 6, 1, 1) + ft(4, 2, 6, 2, 1) + ft(1, 3, 6, 3, 1)},
        // 5: mirrored about X, the top row comes first.
        {5, ft(0, 0, 6, 0, 1) + ft(0, 1, 1, 1, 1) + ft(0, 2, 4, 2, 1) + ft(0, 3, 1, 3, 1) +
                ft(0, 4, 1, 4, 1)},
        // 6: mirrored about Y, each row reversed.
        {6, ft(5, 0, 6, 0, 1) + ft(5, 1, 6, 1, 1) + ft(2, 2, 6, 2, 1) + ft(5, 3, 6, 3, 1) +
                ft(0, 4, 6, 4, 1)},
        // 3: both mirrors and copper on the 0 bits.
        {3, ft(0, 1, 5, 1, 1) + ft(0, 2, 2, 2, 1) + ft(0, 3, 5, 3, 1) + ft(0, 4, 5, 4, 1)},
    };
    for (const Case& c : cases) {
        ConversionRun run = runConversion(makeBmp(LETTER_F), settingsFor(1000, 1000, c.attribute));
        EXPECT_EQ(run.result, CONV_OK);
        EXPECT_EQ(run.pcb, pcbFile(c.records)) << "attribute " << c.attribute;
    }
}

// A row is 10/3 mils high, so five passes of 3 mils would reach only 15 of the 16.7 mils. The
// extra passes in rows 0 and 3 put the row starts at 0, 4, 7, 10 and 14, and the top at 17.
TEST(ConvertBitmap, LetterFAt300DotsPerInch)
{
    // Rows of 3 mils, the rows 0 and 3 with an extra 1-mil pass; 6 pixels
    // are 19 mils, 4 pixels 13 mils and 1 pixel 3 mils.
    std::string expected = ft(0, 0, 3, 0, 3) + ft(0, 3, 3, 3, 1) + ft(0, 4, 3, 4, 3) +
                           ft(0, 7, 13, 7, 3) + ft(0, 10, 3, 10, 3) + ft(0, 13, 3, 13, 1) +
                           ft(0, 14, 19, 14, 3);
    ConversionRun run = runConversion(makeBmp(LETTER_F), settingsFor(300, 300, 4));
    EXPECT_EQ(run.result, CONV_OK);
    EXPECT_EQ(run.pcb, pcbFile(expected));
}

TEST(ConvertBitmap, LetterFWithSkewAndLayer)
{
    // The skew lifts the right end by half its X, dropping the fraction: X 4 gives 2, so Y 2 ends
    // at 4; X 6 gives 3, so Y 4 ends at 7; X 1 gives 0.5, so those tracks stay level.
    std::string expected = ft(0, 0, 1, 0, 1, 7) + ft(0, 1, 1, 1, 1, 7) + ft(0, 2, 4, 4, 1, 7) +
                           ft(0, 3, 1, 3, 1, 7) + ft(0, 4, 6, 7, 1, 7);
    ConversionRun run = runConversion(makeBmp(LETTER_F), settingsFor(1000, 1000, 4), 7, 0.5);
    EXPECT_EQ(run.result, CONV_OK);
    EXPECT_EQ(run.pcb, pcbFile(expected));
}

// Row order, header size, gaps and trailing bytes belong to the storage, not to the picture, so
// none of them may change a byte of the output.
TEST(ConvertBitmap, EveryStorageOfOnePictureGivesTheSameFile)
{
    for (int16_t attribute = 0; attribute < 8; ++attribute) {
        ConvertSettings settings = settingsFor(300, 600, attribute);
        std::string reference = runConversion(makeBmp(LETTER_F), settings).pcb;
        // A file of 19 bytes has no tracks. Without this check, conversions that all drew nothing
        // would compare equal and the test would still pass.
        ASSERT_GT(reference.size(), 19u);
        BmpLayout topDown;
        topDown.topDown = true;
        BmpLayout v4;
        v4.infoSize = 108;
        BmpLayout v5;
        v5.infoSize = 124;
        v5.topDown = true;
        BmpLayout gapAndShortEnd;
        gapAndShortEnd.extraGap = 6;
        gapAndShortEnd.dropLastPadding = true;
        BmpLayout trailing;
        trailing.trailingBytes = 33;
        for (const BmpLayout& layout : {topDown, v4, v5, gapAndShortEnd, trailing}) {
            ConversionRun run = runConversion(makeBmp(LETTER_F, layout), settings);
            EXPECT_EQ(run.result, CONV_OK);
            EXPECT_EQ(run.pcb, reference) << "attribute " << attribute << " info "
                                          << layout.infoSize << " topDown " << layout.topDown;
        }
    }
}

// BMP rows are padded to 4 bytes: 32 pixels take 4 bytes, 33 take 8 and 100 take 16, so the widths
// lie on both sides of a step.
TEST(ConvertBitmap, RowStrideOfEachWidth)
{
    // Bottom row: its last pixel set; top row: its first. A wrong stride
    // reads the top row from the wrong place.
    for (uint32_t width : {1u, 7u, 32u, 33u, 100u}) {
        std::string top(width, '.');
        std::string bottom(width, '.');
        top[0] = '#';
        bottom[width - 1] = '#';
        if (width == 1) top = bottom = "#";
        ConversionRun run = runConversion(makeBmp({top, bottom}), settingsFor(1000, 1000, 4));
        long w = static_cast<long>(width);
        EXPECT_EQ(run.pcb, pcbFile(ft(w - 1, 0, w, 0, 1) + ft(0, 1, 1, 1, 1))) << width;
    }
}

TEST(ConvertBitmap, EmptyBitmapIsHeaderAndTrailer)
{
    // The height field is zeroed after the bitmap is built, so the pixels of one row are still in
    // the file and must not be drawn.
    std::vector<uint8_t> bmp = makeBmp({"#.#"});
    putU32(bmp, 22, 0);  // no rows
    ConversionRun run = runConversion(bmp, settingsFor(1000, 1000));
    EXPECT_EQ(run.result, CONV_OK);
    EXPECT_EQ(run.pcb, emptyPcb());
    EXPECT_EQ(run.pcb.size(), 19u);
}

TEST(ConvertBitmap, RowsWithoutTracksStillTakeTheirHeight)
{
    // At 500 dpi a row is 2 mils high. The blank middle row writes nothing but still takes Y 2 to
    // 4, so the top row is drawn at Y 4.
    ConversionRun run = runConversion(makeBmp({"#.", "..", "##"}), settingsFor(1000, 500, 4));
    EXPECT_EQ(run.pcb, pcbFile(ft(0, 0, 2, 0, 2) + ft(0, 4, 1, 4, 2)));
}

TEST(ConvertBitmap, ZeroRowWidthDrawsOnlyExtraPasses)
{
    // 2000 dpi vertically: no main pass, even rows one pass of 1 mil.
    ConversionRun run = runConversion(makeBmp({"#", "#", "#", "#"}), settingsFor(1000, 2000, 4));
    // Rows of half a mil end at 0.5, 1, 1.5 and 2 mils. Rows 0 and 2 open a new whole mil and get
    // a pass at Y 0 and Y 1; rows 1 and 3 add none, and the height stays 2 mils.
    EXPECT_EQ(run.pcb, pcbFile(ft(0, 0, 1, 0, 1) + ft(0, 1, 1, 1, 1)));
}

// The tracks a pass observer is told of, formatted, are the file's records:
// at 300 dpi a row takes a main pass and, in some rows, an extra one.
TEST(ConvertBitmap, PassObserverIsToldTheFilesTracks)
{
    struct Told {
        std::string records;
    } told;
    PassObserver observer;
    observer.context = &told;
    // The lambda captures nothing, so it reaches the record text through the context pointer. It
    // formats only as many tracks as passTracks returns, not the whole buffer.
    observer.passWritten = [](void* context, int32_t rowY, const int16_t* runs, int32_t count, int32_t width) {
        std::vector<TrackEnds> tracks(static_cast<size_t>(count));
        const int32_t drawn = passTracks(rowY, runs, count, width, tracks.data());
        for (int32_t k = 0; k < drawn; ++k) {
            const TrackEnds& t = tracks[static_cast<size_t>(k)];
            static_cast<Told*>(context)->records += ft(t.startX, t.startY, t.endX, t.endY, t.width, 7);
        }
    };
    for (double ratio : {0.0, 0.5}) {
        // Both ratios share one record text; left uncleared, the second round would compare two
        // files' tracks with one file.
        told.records.clear();
        ConversionFindings findings;
        findings.passObserver = &observer;
        ConversionRun run = runConversion(makeBmp(LETTER_F), settingsFor(300, 300, 4), 7, ratio, "",
                                          nullptr, &findings);
        ASSERT_EQ(run.result, CONV_OK);
        EXPECT_GT(told.records.size(), 5 * ft(0, 0, 1, 0, 1, 7).size()) << "more passes than rows";
        EXPECT_EQ(pcbFile(told.records), run.pcb) << ratio;
    }
}

// Two limits apply. The drawing may be at most 65535 mils wide: at 500 dpi 32767 pixels are 65534
// mils and pass, 32768 are 65536 and fail. The pixel count has the same limit: 65536 pixels at
// 1000000 dpi are under 66 mils and are still refused.
TEST(ConvertBitmap, WidthLimit)
{
    struct Case {
        int32_t xDpiScaled, xDecimalScale;
        uint32_t width;
        ConvertResult result;
    };
    const Case cases[] = {
        {1000, 1, 65535, CONV_OK},   {1000, 1, 65536, CONV_TOO_WIDE},
        {500, 1, 32767, CONV_OK},    {500, 1, 32768, CONV_TOO_WIDE},
        {7514, 10, 49243, CONV_OK},  {7514, 10, 49244, CONV_TOO_WIDE},
        {2000, 1, 65535, CONV_OK},   {1000000, 1, 65536, CONV_TOO_WIDE},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bmp = makeBmp({std::string(c.width, '.')});
        const ConvertSettings settings = scaledSettings(c.xDpiScaled, c.xDecimalScale, 1000, 1, STYLE_TRACK_ZERO);
        ConversionRun run = runConversion(bmp, settings);
        EXPECT_EQ(run.result, c.result) << c.width << " at " << c.xDpiScaled;
        // Asked without a bitmap, the answer is the conversion's.
        EXPECT_EQ(drawingFits(static_cast<int32_t>(c.width), 1, settings, 0.0), c.result) << c.width;
        if (c.result != CONV_OK) {
            EXPECT_EQ(run.pcb, "");
        }
    }
}

// A run longer than 32767 mils, the largest int16_t, is split into tracks that each start where
// the last ended: 32767 + 32767 + 1 = 65535.
TEST(ConvertBitmap, RowWiderThan32767MilsKeepsTrueXPositions)
{
    ConversionRun run = runConversion(makeBmp({std::string(65535, '.')}), settingsFor(1000, 1000, 0));
    EXPECT_EQ(run.pcb, pcbFile(ft(0, 0, 32767, 0, 1) + ft(32767, 0, 65534, 0, 1) +
                               ft(65534, 0, 65535, 0, 1)));
}

TEST(ConvertBitmap, ReportOfTheHeader)
{
    // The length 82 is 14 + 40 bytes of headers, 8 of palette and 5 rows of 4 bytes. The sizes
    // 0.006 and 0.005 inches both round to 0.01.
    ConversionRun run = runConversion(makeBmp(LETTER_F), settingsFor(1000, 1000));
    // "Pixels/mm" shows the header's pixels per metre: the label is the program's own, kept.
    EXPECT_EQ(run.console,
              "\nFile Length-> 82\nPixel Size -> 6X5\nBit Counts -> 1\nCompressed -> 0\n"
              "Image Size -> 20\nPixels/mm  -> 3780X3780\nColors Used-> 2\nColors Impt-> 0\n"
              "\nPhysical Size(inches) ->   0.01 X   0.01\n");

    BmpLayout topDown;
    topDown.topDown = true;
    run = runConversion(makeBmp(LETTER_F, topDown), settingsFor(1000, 1000));
    // The report shows the fields as stored: the height -5 read unsigned, as it always has.
    EXPECT_NE(run.console.find("Pixel Size -> 6X4294967291\n"), std::string::npos);
    // The physical size, unlike the pixel size, takes the height as signed: -5 pixels at 1000 dpi
    // are -0.005 inches, shown as -0.01.
    EXPECT_NE(run.console.find("->   0.01 X  -0.01\n"), std::string::npos);

    // 600 x 300 pixels at 200 dpi; 125 pixels at 1000 dpi are exactly 0.125 in.
    std::vector<std::string> wide(300, std::string(600, '.'));
    run = runConversion(makeBmp(wide), settingsFor(200, 200));
    EXPECT_NE(run.console.find("Physical Size(inches) ->   3.00 X   1.50\n"), std::string::npos);
    run = runConversion(makeBmp({std::string(125, '.')}), settingsFor(1000, 1000));
    EXPECT_NE(run.console.find("->   0.13 X   0.00\n"), std::string::npos);
}

TEST(ConvertBitmap, DefaultResolutionQuestion)
{
    const std::string question = "\a\nWARNING: Resolution(0 X 300) out of range!\n"
                                 "Use default resolution(1000 X 1000) ?(Y/N)";
    // Only X is out of range, yet accepting the default must replace the valid 300 dpi of Y too.
    ConvertSettings zeroX = settingsFor(0, 300, 4);

    ConversionRun accepted = runConversion(makeBmp(LETTER_F), zeroX, 1, 0.0, "Y");
    EXPECT_EQ(accepted.result, CONV_OK);
    EXPECT_EQ(accepted.console.substr(0, question.size()), question);
    EXPECT_EQ(accepted.console.substr(question.size(), 15), "\nFile Length-> ");
    // Both axes at 1000 dpi: the 1000-dpi letter, not one of 300-dpi rows.
    EXPECT_EQ(accepted.pcb, runConversion(makeBmp(LETTER_F), settingsFor(1000, 1000, 4)).pcb);

    // Only a capital Y accepts. A small y, another key and the end of the input decline, and the
    // conversion stops before the report.
    for (const char* keys : {"y", "n", ""}) {
        ConversionRun declined = runConversion(makeBmp(LETTER_F), zeroX, 1, 0.0, keys);
        EXPECT_EQ(declined.result, CONV_DECLINED) << "key '" << keys << "'";
        EXPECT_EQ(declined.console, question);
        EXPECT_EQ(declined.pcb, "");
    }

    // The question shows the scaled integer -5, not the -0.5 dpi it stands for with a scale of 10.
    // The report after it already uses the default: 6 and 5 pixels at 1000 dpi.
    ConversionRun negative =
        runConversion(makeBmp(LETTER_F), scaledSettings(-5, 10, 300, 1, 0x04), 1, 0.0, "Y");
    EXPECT_NE(negative.console.find("Resolution(-5 X 300)"), std::string::npos);
    EXPECT_NE(negative.console.find("->   0.01 X   0.01\n"), std::string::npos);
}

TEST(ConvertBitmap, RefusedStyleComesBeforeEverything)
{
    // A resolution of 0 would raise the question and the key Y would accept it, so the silent
    // console shows that the style is checked first.
    ConvertSettings settings = settingsFor(0, 0);
    settings.style = 0x01;
    ConversionRun run = runConversion(makeBmp(LETTER_F), settings, 1, 0.0, "Y");
    EXPECT_EQ(run.result, CONV_BAD_STYLE);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.pcb, "");
}

TEST(ConvertBitmap, BadHeaders)
{
    struct Case {
        const char* what;
        size_t offset;
        int size;  // 2 or 4
        uint32_t value;
        ConvertResult result;
    };
    // Each case spoils one field of a valid file of 82 bytes with pixels at offset 62. A height of
    // 6 would need a sixth row from byte 82 on; an offset of 70 would push the last row past the
    // end. The height 0x80000000 is the lowest int32_t, whose positive counterpart does not fit in
    // 32 bits.
    const Case cases[] = {
        {"signature", 0, 2, 0x4D43, CONV_BAD_BMP},  {"reserved 1", 6, 2, 1, CONV_BAD_BMP},
        {"reserved 2", 8, 2, 1, CONV_BAD_BMP},      {"info size 12", 14, 4, 12, CONV_BAD_BMP},
        {"info size 64", 14, 4, 64, CONV_BAD_BMP},  {"info size 0", 14, 4, 0, CONV_BAD_BMP},
        {"4 bits", 28, 2, 4, CONV_NOT_MONO},        {"24 bits", 28, 2, 24, CONV_NOT_MONO},
        {"RLE", 30, 4, 1, CONV_COMPRESSED},         {"width 0", 18, 4, 0, CONV_BAD_BMP},
        {"width -1", 18, 4, 0xFFFFFFFF, CONV_BAD_BMP},
        {"height beyond the file", 22, 4, 6, CONV_BAD_BMP},
        {"offset beyond the file", 10, 4, 70, CONV_BAD_BMP},
        {"top-down beyond the file", 22, 4, 0x80000000, CONV_BAD_BMP},
        {"bit count before compression", 30, 4, 3, CONV_COMPRESSED},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bmp = makeBmp(LETTER_F);
        if (c.size == 2) putU16(bmp, c.offset, static_cast<uint16_t>(c.value));
        else putU32(bmp, c.offset, c.value);
        ConversionRun run = runConversion(bmp, settingsFor(1000, 1000));
        EXPECT_EQ(run.result, c.result) << c.what;
        EXPECT_EQ(run.pcb, "") << c.what;
        // The report comes before the field checks, so even a refused header is shown in full.
        EXPECT_NE(run.console.find("Physical Size"), std::string::npos) << c.what;
    }
    // With both fields wrong, the bit count decides the result, so it has to be checked before the
    // compression.
    std::vector<uint8_t> bmp = makeBmp(LETTER_F);
    putU16(bmp, 28, 8);
    putU32(bmp, 30, 1);
    EXPECT_EQ(runConversion(bmp, settingsFor(1000, 1000)).result, CONV_NOT_MONO);
}

TEST(ConvertBitmap, ShortFilesAreRefused)
{
    std::vector<uint8_t> bmp = makeBmp(LETTER_F);
    // The lengths 13, 53 and 61 are one byte short of the file header, of both headers and of the
    // palette's end.
    for (size_t length : {0u, 1u, 13u, 53u, 61u}) {
        ConversionRun run = runConversion(std::vector<uint8_t>(bmp.begin(), bmp.begin() + length),
                                          settingsFor(1000, 1000));
        EXPECT_EQ(run.result, CONV_BAD_BMP) << length;
        EXPECT_EQ(run.console, "") << length;  // refused before the report
        EXPECT_EQ(run.pcb, "");
    }
    // Pixel data one byte short of the last row's pixels.
    BmpLayout shortEnd;
    shortEnd.dropLastPadding = true;
    bmp = makeBmp(LETTER_F, shortEnd);
    bmp.pop_back();
    ConversionRun run = runConversion(bmp, settingsFor(1000, 1000));
    EXPECT_EQ(run.result, CONV_BAD_BMP);
    EXPECT_EQ(run.pcb, "");
}

TEST(ConvertBitmap, FullDiskIsAWriteError)
{
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // A file this small can sit wholly in the stdio buffer, so the error may appear only when the
    // stream is flushed. The stream stays the caller's: the test closes it afterwards.
    ConversionRun run =
        runConversion(makeBmp(LETTER_F), settingsFor(1000, 1000), 1, 0.0, "", full);
    EXPECT_EQ(run.result, CONV_WRITE_ERROR);
    std::fclose(full);
}

TEST(ConvertBitmap, WriteFailureMidwayLeavesAnEmptyFile)
{
    // A file-size limit makes the writes fail after the first megabyte has
    // gone out; the child reports the result in its exit status.
    std::vector<std::string> noise(400, std::string(2000, '.'));
    // A 1 pixel in every third column gives about 667 runs a row, some 267,000 tracks in all,
    // which is far more text than the 3 MiB limit lets through.
    for (size_t r = 0; r < noise.size(); ++r)
        for (size_t i = (r % 3); i < 2000; i += 3) noise[r][i] = '#';
    std::vector<uint8_t> bmp = makeBmp(noise);
    char path[] = "/tmp/quillet-fsize-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // Buffered output would be copied into the child by fork and printed a second time.
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        // By default this signal kills the process; ignored, it lets the write fail with an error
        // that the conversion can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{3u << 20, 3u << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        FILE* bitmap = std::tmpfile();
        // The limit also covers this file, but 400 rows of 252 bytes are only about 100 KB.
        std::fwrite(bmp.data(), 1, bmp.size(), bitmap);
        FILE* pcb = std::fopen(path, "wb");
        std::freopen("/dev/null", "w", stdout);
        ConvertSettings settings = settingsFor(1000, 1000);
        ConvertResult result = convertBitmap(bitmap, pcb, settings);
        std::fclose(pcb);
        // _exit skips the exit handlers and stream flushes inherited from the test program, which
        // belong to the parent.
        _exit(result == CONV_WRITE_ERROR ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    struct stat info;
    ASSERT_EQ(stat(path, &info), 0);
    unlink(path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child closed the stream before exiting, so neither the part already written nor text
    // left in the buffer may remain in the file.
    EXPECT_EQ(info.st_size, 0);
}

TEST(ConvertBitmap, HeightBeyondThirtyTwoBitsIsRefusedBeforeTheHeaderLine)
{
    // 0.000001 dots per inch: a row is 10^9 mils. Two rows reach Y 10^9
    // with a top at 2 x 10^9; three would pass 2^31 - 1.
    ConvertSettings tall = scaledSettings(1000, 1, 1, 1000000, STYLE_TRACK_ZERO);
    ConversionRun two = runConversion(makeBmp({".", "."}), tall);
    EXPECT_EQ(two.result, CONV_OK);
    EXPECT_EQ(two.pcb, pcbFile(ft(0, 0, 1, 0, 1000000000) + ft(0, 1000000000, 1, 1000000000, 1000000000)));
    ConversionRun three = runConversion(makeBmp({".", ".", "."}), tall);
    EXPECT_EQ(three.result, CONV_TOO_TALL);
    // Not even the header may be written, so the full height, here 3 x 10^9 mils, has to be worked
    // out before any output.
    EXPECT_EQ(three.pcb, "");
    // A skew of 1 lifts the right end by at most 65535 mils: still within.
    ConversionRun slanted = runConversion(makeBmp({".", "."}), tall, 1, 1.0);
    EXPECT_EQ(slanted.result, CONV_OK);
}

}  // namespace
