// The command line's reading of numbers, its decimal scaling of a
// resolution, the program name and the closing messages, without running
// the program.
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "dialogue.h"
#include "number_text.h"
#include "resolution_scaling.h"

namespace {

// One row of the table: the text as typed and what scaleResolution must answer. The two numbers
// count only when the outcome is Whole; the refused rows hold 0 and 1 there, which the test does
// not compare.
struct ScalingCase {
    const char* text;
    ScalingOutcome outcome;
    int32_t dpiScaled;
    int32_t decimalScale;
};

// Each accepted row means dpiScaled / decimalScale, so "300.5" is 3005 / 10. The limits are tested
// from both sides: "21474836.47" just fits as 2147483647 / 100, while "214748364.75" would need
// 21474836475 / 100, beyond 32 bits.
const ScalingCase scalingCases[] = {
    {"1000", ScalingOutcome::Whole, 1000, 1},
    {"300", ScalingOutcome::Whole, 300, 1},
    {"300.5", ScalingOutcome::Whole, 3005, 10},
    {"300.50", ScalingOutcome::Whole, 3005, 10},  // the first power of ten, not the typed one
    {"2.54", ScalingOutcome::Whole, 254, 100},
    {"1234.5678", ScalingOutcome::Whole, 12345678, 10000},
    {"0", ScalingOutcome::Whole, 0, 1},
    {"", ScalingOutcome::Whole, 0, 1},
    {"abc", ScalingOutcome::Whole, 0, 1},
    {"-0.5", ScalingOutcome::Whole, -5, 10},
    {"300dpi", ScalingOutcome::Whole, 300, 1},
    {"1e3", ScalingOutcome::Whole, 1000, 1},
    {"2.5e-1", ScalingOutcome::Whole, 25, 100},
    {"inf", ScalingOutcome::Whole, 0, 1},
    {"nan", ScalingOutcome::Whole, 0, 1},
    {"0x1p4", ScalingOutcome::Whole, 0, 1},
    {"2147483647", ScalingOutcome::Whole, 2147483647, 1},
    {"-2147483648", ScalingOutcome::Whole, INT32_MIN, 1},
    {"21474836.47", ScalingOutcome::Whole, 2147483647, 100},
    {"0.000001", ScalingOutcome::Whole, 1, 1000000},
    // The doubles never meet a whole number: the typed decimals decide.
    {"72.27", ScalingOutcome::Whole, 7227, 100},
    {"0.07", ScalingOutcome::Whole, 7, 100},
    {"-72.27", ScalingOutcome::Whole, -7227, 100},
    {"0072.2700", ScalingOutcome::Whole, 7227, 100},
    {"7227e-2", ScalingOutcome::Whole, 7227, 100},
    // Neither way gives a whole 32-bit number with at most six decimals.
    {"0.1234567", ScalingOutcome::TooManyDecimals, 0, 1},
    {"1.5e-6", ScalingOutcome::TooManyDecimals, 0, 1},
    {"2147483648", ScalingOutcome::TooLarge, 0, 1},
    {"-2147483649", ScalingOutcome::TooLarge, 0, 1},
    {"3000000000", ScalingOutcome::TooLarge, 0, 1},
    {"1e999", ScalingOutcome::TooLarge, 0, 1},
    {"214748364.75", ScalingOutcome::TooLarge, 0, 1},
};

TEST(ResolutionScaling, GivesTheWholeNumberAndItsPowerOfTen)
{
    for (const ScalingCase& c : scalingCases) {
        ScaledResolution scaled = scaleResolution(c.text);
        EXPECT_EQ(scaled.outcome, c.outcome) << c.text;
        // A refused resolution has no numbers worth comparing, so only its outcome is checked.
        if (c.outcome != ScalingOutcome::Whole) continue;
        EXPECT_EQ(scaled.dpiScaled, c.dpiScaled) << c.text;
        EXPECT_EQ(scaled.decimalScale, c.decimalScale) << c.text;
    }
}

// The longest decimal prefix counts and the rest is ignored: "1e+" has no exponent digits and
// stays 1, "0x10" stops at the x and gives 0, and "e5" has no digits before the exponent and gives
// 0.
TEST(NumberText, ReadsRealsInDecimalFormOnly)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"300dpi", 300.0}, {"1e3", 1000.0}, {"1e", 1.0},     {"1e+", 1.0},   {".5", 0.5},
        {"5.", 5.0},       {"inf", 0.0},    {"nan", 0.0},    {"0x10", 0.0},  {"-1.5", -1.5},
        {" \t\n2", 2.0},   {"+3", 3.0},     {"- 3", 0.0},    {"1.2.3", 1.2}, {"e5", 0.0},
        {"abc", 0.0},      {"", 0.0},       {"1e999", HUGE_VAL},
    };
    // The comparison is exact, so "1.2.3" must give the very double that the literal 1.2 has.
    // HUGE_VAL equals itself, which lets the overflow row share this check.
    for (const auto& c : cases) EXPECT_EQ(readReal(c.text), c.value) << c.text;
}

// Values wrap modulo 65536: 65537 leaves 1, -65523 + 65536 gives 13, and 32768 turns into -32768.
// Unlike readReal, which accepts a newline before the digits, this reader gives 0 for "\n9".
TEST(NumberText, ReadsIntegersIntoTheirLow16Bits)
{
    const struct {
        const char* text;
        int16_t value;
    } cases[] = {
        {"13", 13},     {"abc", 0},       {" \t9", 9},       {"\n9", 0},    {"-1", -1},
        {"65537", 1},   {"-65523", 13},   {"32768", -32768}, {"+7x", 7},    {"4.9", 4},
        {"99999999999999999999", -1},     {"", 0},           {"-", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(readInteger16(c.text), c.value) << c.text;
}

TEST(ProgramName, IsTheInvocationPathAfterItsLastSlashOrBackslash)
{
    EXPECT_EQ(programNameOf("quillet"), "quillet");
    EXPECT_EQ(programNameOf("/usr/local/bin/quillet"), "quillet");
    EXPECT_EQ(programNameOf("C:\\TOOLS\\QUILLET.EXE"), "QUILLET.EXE");
    // With both separators in one path, the later one decides, whichever kind it is.
    EXPECT_EQ(programNameOf("a\\b/c.exe"), "c.exe");
    // Nothing follows the last slash, so the fixed name is expected instead of an empty one, as it
    // is for a null path.
    EXPECT_EQ(programNameOf("tools/"), "quillet");
    EXPECT_EQ(programNameOf(nullptr), "quillet");
}

// Catches what printResultMessage prints by pointing descriptor 1 at a temporary file during the
// call, then reads that file back.
std::string resultMessage(ConvertResult result)
{
    // Text still buffered from earlier output must leave now, or it would land in the capture.
    std::fflush(stdout);
    FILE* capture = std::tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    printResultMessage(result, "in.bmp", "out.pcb");
    // The message may still sit in the buffer; it has to be flushed before descriptor 1 is
    // restored, or it would go to the real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its file position with the capture, which therefore stands
    // at the end of the message.
    std::rewind(capture);
    std::string text;
    // An int keeps EOF distinct from a byte of value 0xFF.
    int c;
    while ((c = std::fgetc(capture)) != EOF) text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

TEST(ResultMessage, NamesEachOutcome)
{
    EXPECT_EQ(resultMessage(CONV_OK), "File was converted successfully!\n");
    EXPECT_EQ(resultMessage(CONV_DECLINED), "");
    EXPECT_EQ(resultMessage(CONV_BAD_BMP), "\aBMP file is bad or not bmp!\n");
    EXPECT_EQ(resultMessage(CONV_NOT_MONO), "\aBMP file must be Black_White type!\n");
    // This message is expected without a closing newline, unlike the other texts here that are not
    // empty.
    EXPECT_EQ(resultMessage(CONV_COMPRESSED), "\aCannot display compressed BMP!");
    EXPECT_EQ(resultMessage(CONV_TOO_WIDE), "\aWIDTH of BMP file 'in.bmp' is too large!\n");
    EXPECT_EQ(resultMessage(CONV_NO_MEMORY), "\aNo enough memory for this conversion!\n");
    EXPECT_EQ(resultMessage(CONV_BAD_STYLE), "\aSpecified Style not supported!\n");
    EXPECT_EQ(resultMessage(CONV_WRITE_ERROR), "\aWriting out.pcb error!\n");
    EXPECT_EQ(resultMessage(CONV_TOO_TALL), "\aHEIGHT of BMP file 'in.bmp' is too large!\n");
    // Numbers without a message of their own must print nothing.
    EXPECT_EQ(resultMessage(-9), "");
    EXPECT_EQ(resultMessage(2), "");
}

}  // namespace
