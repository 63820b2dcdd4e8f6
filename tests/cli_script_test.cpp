// quillet run from a script: standard input is a pipe that holds the
// replies and keys; standard output and error are read separately.
#include <gtest/gtest.h>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "cli_transcript.h"
#include "quillet_command.h"
#include "support/files.h"
#include "support/program_run.h"

namespace {

struct ScriptTest : ::testing::Test {
    TempDir dir;

    void SetUp() override { writeFile(dir.file("pic.bmp"), pictureBmp()); }

    // Every run starts without out.pcb; keep.pcb is the name of a file that
    // exists before.
    ProgramRun run(const std::vector<std::string>& args, const std::string& input = "")
    {
        std::filesystem::remove(dir.file("out.pcb"));
        ProgramRun result = runPiped(quillet(args), runIn(dir.path, input));
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
    std::string contents(const std::string& name) const { return readFile(dir.file(name)); }
};

void expectExit(const ProgramRun& run, int status)
{
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, status);
}

TEST_F(ScriptTest, UsageTextWithoutBothFileNames)
{
    const struct {
        std::vector<std::string> args;
        const char* invocation;
        const char* shownName;
    } cases[] = {
        {{}, "quillet", "quillet"},
        {{"pic.bmp"}, "/usr/local/bin/quillet", "quillet"},
        {{}, "C:\\TOOLS\\QUILLET.EXE", "QUILLET.EXE"},
    };
    for (const auto& c : cases) {
        RunOptions options = runIn(dir.path, "300\n300\n");
        options.argv0 = c.invocation;
        ProgramRun result = runPiped(quillet(c.args), options);
        EXPECT_EQ(result.out, BANNER + usageText(c.shownName)) << c.invocation;
        EXPECT_EQ(result.err, "");
        expectExit(result, 1);
    }
}

TEST_F(ScriptTest, PromptsOnlyForTheResolutionsNotGiven)
{
    const struct {
        std::vector<std::string> args;
        std::string prompts;
    } cases[] = {
        {{"missing.bmp", "out.pcb"}, X_PROMPT + Y_PROMPT},
        {{"missing.bmp", "out.pcb", "300"}, Y_PROMPT},
        {{"missing.bmp", "out.pcb", "300", "300"}, ""},
    };
    for (const auto& c : cases) {
        ProgramRun result = run(c.args, "300\n300\n");
        EXPECT_EQ(result.out, BANNER + c.prompts + "\aOpen missing.bmp error!\n");
        expectExit(result, 2);
        EXPECT_FALSE(exists("out.pcb"));
    }
}

// A resolution of 0 or less makes the conversion show both scaled values
// in its warning; end of input then declines the default.
TEST_F(ScriptTest, RepliesAreScaledIntoWholeNumbers)
{
    const struct {
        std::string input;
        std::string shown;
    } cases[] = {
        {"300\n0\n", "300 X 0"},          {"300.5\n0\n", "3005 X 0"},
        {"2.54\n0\n", "254 X 0"},         {"1234.5678\n0\n", "12345678 X 0"},
        {"72.27\n0\n", "7227 X 0"},       {"0.07\n0\n", "7 X 0"},
        {"300dpi\n0\n", "300 X 0"},       {"1e3\n0\n", "1000 X 0"},
        {"-0.5\n0\n", "-5 X 0"},          {"\n\n", "0 X 0"},
        {"abc\nnan\n", "0 X 0"},          {"0\n2.54\n", "0 X 254"},
        {"inf\n0x100\n", "0 X 0"},
        // The rest of a long line is never taken for the next reply.
        {"0" + std::string(100, ' ') + "400\n200\n", "0 X 200"},
        // End of input: what was typed, then nothing.
        {"300", "300 X 0"},               {"", "0 X 0"},
    };
    for (const auto& c : cases) {
        ProgramRun result = run({"pic.bmp", "out.pcb"}, c.input);
        EXPECT_EQ(result.out, BANNER + X_PROMPT + Y_PROMPT + defaultQuestion(c.shown)) << c.input;
        expectExit(result, 1);
        EXPECT_EQ(contents("out.pcb"), "");
    }
}

// The physical width shows the resolution as the fraction of the scaled
// value and its decimal scale: 1000 pixels divided by dots per inch.
TEST_F(ScriptTest, TheDecimalScaleMakesTheFraction)
{
    writeFile(dir.file("wide.bmp"), makeBmp({std::string(1000, '#')}));
    const struct {
        const char* xText;
        const char* width;
    } cases[] = {
        {"300.5", "  3.33"}, {"2.54", "393.70"}, {"1234.5678", "  0.81"},
        {"72.27", " 13.84"}, {"0.07", "14285.71"}, {"1e3", "  1.00"},
    };
    for (const auto& c : cases) {
        ProgramRun result = run({"wide.bmp", "out.pcb", c.xText, "1000"});
        std::string line = std::string("\nPhysical Size(inches) -> ") + c.width + " X   0.00\n";
        // The report comes before the width limit, which refuses some of them.
        EXPECT_NE(result.out.find(line), std::string::npos) << c.xText << "\n" << result.out;
    }
}

// `count` times `digit`, then `tail`: a long reply line.
std::string digitsThen(char digit, size_t count, const char* tail)
{
    std::string line(count, digit);
    line.append(tail);
    return line;
}

TEST_F(ScriptTest, AResolutionThatCannotBeHeldIsRefusedBeforeAnyFile)
{
    writeFile(dir.file("keep.pcb"), "old contents");
    const std::string decimals = "it has more than 6 decimals!\n";
    const std::string large = "it is too large (without its decimal point it must fit 32 bits)!\n";
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string shown;
    } cases[] = {
        {{"missing.bmp", "keep.pcb"}, "0.1234567\n300\n",
         X_PROMPT + "\aX resolution '0.1234567' cannot be used: " + decimals},
        {{"missing.bmp", "keep.pcb"}, "300\n3000000000\n",
         X_PROMPT + Y_PROMPT + "\aY resolution '3000000000' cannot be used: " + large},
        {{"missing.bmp", "keep.pcb", "1e999"}, "300\n",
         "\aX resolution '1e999' cannot be used: " + large},
        {{"missing.bmp", "keep.pcb", "300", "-214748364.75"}, "",
         "\aY resolution '-214748364.75' cannot be used: " + large},
        // A reply longer than 4096 bytes is not repeated.
        {{"missing.bmp", "keep.pcb"}, digitsThen('1', 4097, "\n300\n"),
         X_PROMPT + "\aX resolution cannot be used: the reply is longer than 4096 bytes!\n"},
        {{"missing.bmp", "keep.pcb", "300"}, digitsThen('0', 4096, "1\r\n"),
         Y_PROMPT + "\aY resolution cannot be used: the reply is longer than 4096 bytes!\n"},
    };
    for (const auto& c : cases) {
        ProgramRun result = run(c.args, c.input);
        EXPECT_EQ(result.out, BANNER + c.shown);
        expectExit(result, 2);
        EXPECT_EQ(contents("keep.pcb"), "old contents");
    }
}

TEST_F(ScriptTest, AReplyOf4096BytesIsTaken)
{
    // With CR LF or LF: the line end is no part of the reply.
    ProgramRun result = run({"pic.bmp", "out.pcb"},
                          digitsThen('0', 4092, "1000\r\n") + digitsThen('0', 4092, "1000\n"));
    expectExit(result, 0);
    EXPECT_EQ(result.out.find(PICTURE_REPORT), BANNER.size() + X_PROMPT.size() + Y_PROMPT.size());
}

std::string pcbOf(const std::vector<std::string>& records)
{
    std::string all;
    for (const std::string& record : records) all += record;
    return pcbFile(all);
}

// The picture's bottom row "#..." and top row "##.." at one mil per pixel.
TEST_F(ScriptTest, AttributeBitsChooseCopperAndMirrors)
{
    const struct {
        const char* attribute;
        std::string pcb;
    } cases[] = {
        {"4", pcbOf({ft(0, 0, 1, 0, 1), ft(0, 1, 2, 1, 1)})},   // the 1 pixels
        {"0", pcbOf({ft(1, 0, 4, 0, 1), ft(2, 1, 4, 1, 1)})},   // the 0 pixels
        {"abc", pcbOf({ft(1, 0, 4, 0, 1), ft(2, 1, 4, 1, 1)})},
        {"8", pcbOf({ft(1, 0, 4, 0, 1), ft(2, 1, 4, 1, 1)})},   // only bits 1, 2, 4 count
        {"1", pcbOf({ft(2, 0, 4, 0, 1), ft(1, 1, 4, 1, 1)})},   // top row first
        {"9", pcbOf({ft(2, 0, 4, 0, 1), ft(1, 1, 4, 1, 1)})},
        {"2", pcbOf({ft(0, 0, 3, 0, 1), ft(0, 1, 2, 1, 1)})},   // rows reversed
        {"-1", pcbOf({ft(2, 0, 4, 0, 1), ft(3, 1, 4, 1, 1)})},  // 1 pixels, both mirrors
    };
    for (const auto& c : cases) {
        ProgramRun result = run({"pic.bmp", "out.pcb", "1000", "1000", c.attribute});
        EXPECT_EQ(result.out, BANNER + PICTURE_REPORT + SUCCESS) << c.attribute;
        expectExit(result, 0);
        EXPECT_EQ(contents("out.pcb"), c.pcb) << c.attribute;
    }
}

TEST_F(ScriptTest, ALayerOutside1To13BecomesLayer1)
{
    const struct {
        const char* layer;
        long written;
    } cases[] = {
        {"13", 13}, {"1", 1}, {"0", 1}, {"14", 1}, {"-3", 1}, {"abc", 1}, {"65549", 13},
    };
    for (const auto& c : cases) {
        ProgramRun result = run({"pic.bmp", "out.pcb", "1000", "1000", "4", c.layer});
        EXPECT_EQ(result.out, BANNER + PICTURE_REPORT + SUCCESS);
        EXPECT_EQ(contents("out.pcb"),
                  pcbOf({ft(0, 0, 1, 0, 1, c.written), ft(0, 1, 2, 1, 1, c.written)}))
            << c.layer;
    }
}

TEST_F(ScriptTest, ASkewRatioOutsideMinus1To1IsIgnoredWithAWarning)
{
    const std::string level = pcbOf({ft(0, 0, 1, 0, 1), ft(0, 1, 2, 1, 1)});
    const struct {
        const char* ratio;
        std::string shown;  // the rejected value as the warning shows it
        std::string pcb;
    } cases[] = {
        {"0.5", "", pcbOf({ft(0, 0, 1, 0, 1), ft(0, 1, 2, 2, 1)})},
        {"1", "", pcbOf({ft(0, 0, 1, 1, 1), ft(0, 1, 2, 3, 1)})},
        {"-1", "", pcbOf({ft(0, 0, 1, -1, 1), ft(0, 1, 2, -1, 1)})},
        {"abc", "", level},
        {"2", "       2", level},
        {"-1.5", "    -1.5", level},
        {"12.5", "    12.5", level},
        {"123456.789", "1.2346e+05", level},
        {"1e999", "     inf", level},
    };
    for (const auto& c : cases) {
        ProgramRun result = run({"pic.bmp", "out.pcb", "1000", "1000", "4", "1", c.ratio});
        std::string warning =
            c.shown.empty() ? "" : "\n\aPCB Skew Ratio is out of range(" + c.shown + "), ignored!!!\n";
        EXPECT_EQ(result.out, BANNER + warning + PICTURE_REPORT + SUCCESS) << c.ratio;
        expectExit(result, 0);
        EXPECT_EQ(contents("out.pcb"), c.pcb) << c.ratio;
    }
}

TEST_F(ScriptTest, EachFailedConversionHasItsMessageAndStatus)
{
    std::vector<uint8_t> notBmp = pictureBmp();
    notBmp[0] = 'X';
    std::vector<uint8_t> eightBits = pictureBmp();
    putU16(eightBits, 28, 8);
    std::vector<uint8_t> compressed = pictureBmp();
    putU32(compressed, 30, 1);
    const struct {
        std::vector<uint8_t> bitmap;
        const char* xResolution;
        std::string message;
        int status;
    } cases[] = {
        {notBmp, "1000", "\aBMP file is bad or not bmp!\n", 255},
        {std::vector<uint8_t>(10, 'B'), "1000", "\aBMP file is bad or not bmp!\n", 255},
        {eightBits, "1000", "\aBMP file must be Black_White type!\n", 254},
        // The one closing message without a line end: the program has always printed it so.
        {compressed, "1000", "\aCannot display compressed BMP!", 253},
        // 66 pixels at one inch each: 66000 mils.
        {makeBmp({std::string(66, '#')}), "1", "\aWIDTH of BMP file 'in.bmp' is too large!\n", 252},
    };
    for (const auto& c : cases) {
        writeFile(dir.file("in.bmp"), c.bitmap);
        ProgramRun result = run({"in.bmp", "out.pcb", c.xResolution, "1000"});
        ASSERT_GE(result.out.size(), c.message.size());
        EXPECT_EQ(result.out.substr(result.out.size() - c.message.size()), c.message);
        expectExit(result, c.status);
        EXPECT_TRUE(exists("out.pcb"));
        EXPECT_EQ(contents("out.pcb"), "");
    }
}

TEST_F(ScriptTest, AnExistingFileIsOverwrittenAfterAnyKey)
{
    writeFile(dir.file("keep.pcb"), "old contents");
    ProgramRun result = run({"pic.bmp", "keep.pcb", "1000", "1000", "4"}, "n");
    EXPECT_EQ(result.out, BANNER + overwriteQuestion("keep.pcb") + PICTURE_REPORT + SUCCESS);
    expectExit(result, 0);
    EXPECT_EQ(contents("keep.pcb"), pcbOf({ft(0, 0, 1, 0, 1), ft(0, 1, 2, 1, 1)}));
}

TEST_F(ScriptTest, EndOfInputAtTheOverwriteQuestionActsAsTheBreakKey)
{
    writeFile(dir.file("keep.pcb"), "old contents");
    ProgramRun result = run({"pic.bmp", "keep.pcb", "1000", "1000"});
    EXPECT_EQ(result.out, BANNER + overwriteQuestion("keep.pcb"));
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(contents("keep.pcb"), "old contents");
}

TEST_F(ScriptTest, AMissingBitmapLeavesTheExistingFileAlone)
{
    writeFile(dir.file("keep.pcb"), "old contents");
    ProgramRun result = run({"missing.bmp", "keep.pcb", "1000", "1000"}, "k");
    EXPECT_EQ(result.out, BANNER + overwriteQuestion("keep.pcb") + "\aOpen missing.bmp error!\n");
    expectExit(result, 2);
    EXPECT_EQ(contents("keep.pcb"), "old contents");
}

TEST_F(ScriptTest, TheDefaultResolutionAnsweredFromTheScript)
{
    writeFile(dir.file("keep.pcb"), "old contents");
    // Declined: no report, no message, and the PCB file keeps what it held.
    ProgramRun declined = run({"pic.bmp", "keep.pcb", "0", "300"}, "kN");
    EXPECT_EQ(declined.out, BANNER + overwriteQuestion("keep.pcb") + defaultQuestion("0 X 300"));
    expectExit(declined, 1);
    EXPECT_EQ(contents("keep.pcb"), "old contents");

    // Accepted: both axes at 1000 dots per inch, Y included.
    ProgramRun accepted = run({"pic.bmp", "out.pcb", "0", "300", "4"}, "Y");
    EXPECT_EQ(accepted.out, BANNER + defaultQuestion("0 X 300") + PICTURE_REPORT + SUCCESS);
    expectExit(accepted, 0);
    EXPECT_EQ(contents("out.pcb"), pcbOf({ft(0, 0, 1, 0, 1), ft(0, 1, 2, 1, 1)}));
}

// Two lines for the prompts, then one byte for each question: a line takes
// nothing of what follows it.
TEST_F(ScriptTest, OneScriptAnswersEveryQuestion)
{
    writeFile(dir.file("keep.pcb"), "old contents");
    ProgramRun result = run({"pic.bmp", "keep.pcb"}, "0\n300\nkY");
    EXPECT_EQ(result.out, BANNER + X_PROMPT + Y_PROMPT + overwriteQuestion("keep.pcb") +
                              defaultQuestion("0 X 300") + PICTURE_REPORT + SUCCESS);
    expectExit(result, 0);
    EXPECT_EQ(contents("keep.pcb"), pcbFile(ft(1, 0, 4, 0, 1) + ft(2, 1, 4, 1, 1)));
}

TEST_F(ScriptTest, ALighterCopperColourIsPointedOutOnStandardError)
{
    BmpLayout blackFirst;  // as ImageMagick writes a black picture on white
    BmpLayout whiteFirst = blackOnes();
    BmpLayout version4;    // a 108-byte info header, as ImageMagick writes
    version4.infoSize = 108;
    const std::string hint = "Note: the copper of 'in.bmp' is its lighter colour, so it may look"
                             " negative; attribute ";
    const std::string rest = " draws the darker pixels instead.\n";
    const struct {
        BmpLayout layout;
        const char* attribute;
        std::string err;
    } cases[] = {
        {blackFirst, "0", ""},  // copper from 0 bits: black
        {blackFirst, "4", hint + "0" + rest},
        {blackFirst, "7", hint + "3" + rest},
        {whiteFirst, "0", hint + "4" + rest},
        {whiteFirst, "4", ""},
        {version4, "12", hint + "0" + rest},  // bit 8 is no attribute
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bitmap = makeBmp(PICTURE, c.layout);
        writeFile(dir.file("in.bmp"), bitmap);
        // At 100 dots per inch the picture gives no other note; the layer
        // is given, so that 7 and 12 are no layer typed as an attribute.
        ProgramRun result = run({"in.bmp", "out.pcb", "100", "100", c.attribute, "1"});
        EXPECT_EQ(result.err, c.err) << c.attribute;
        expectExit(result, 0);
        std::string tail = "Physical Size(inches) ->   0.04 X   0.02\n" + SUCCESS;
        EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    }
    // No hint where nothing was drawn.
    writeFile(dir.file("in.bmp"), makeBmp(PICTURE, whiteFirst));
    ProgramRun declined = run({"in.bmp", "out.pcb", "0", "1000"}, "n");
    EXPECT_EQ(declined.err, "");
    expectExit(declined, 1);
}

}  // namespace
