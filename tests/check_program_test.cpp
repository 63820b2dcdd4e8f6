// quillet-check as a script meets it: the built program through pipes, on
// bitmaps drawn from pixel rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "bmp_fixture.h"
#include "support/files.h"
#include "support/program_run.h"

namespace {

using Rows = std::vector<std::string>;

Rows blank(int width, int height) { return Rows(height, std::string(width, '.')); }

void box(Rows& rows, int x0, int y0, int width, int height)
{
    for (int y = y0; y < y0 + height; ++y)
        for (int x = x0; x < x0 + width; ++x) rows.at(y).at(x) = '#';
}

// A bar `width` pixels wide and 40 high, with room around it.
Rows bar(int width)
{
    Rows rows = blank(width + 20, 60);
    box(rows, 10, 10, width, 40);
    return rows;
}

class CheckProgram : public ::testing::Test {
protected:
    TempDir temp;
    std::string dir = temp.path;

    std::string bitmap(const Rows& rows, const std::string& name = "art.bmp")
    {
        writeFile(dir + "/" + name, makeBmp(rows));
        return name;
    }

    ProgramRun check(const std::vector<std::string>& arguments, const char* program = QUILLET_CHECK_BINARY)
    {
        std::vector<std::string> command = {program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return runPiped(command, runIn(dir));
    }
};

// At 1000 dpi a pixel is 0.0254 mm: 4 pixels 0.1016 mm, 5 pixels 0.127 mm,
// 6 pixels 0.1524 mm. '#' is bit 1, drawn with attribute 4.
TEST_F(CheckProgram, EachMakersFiguresDecideTheStatus)
{
    struct Case {
        const char* fab;
        int barWidth;
        const char* layer;
        int status;
    };
    const std::vector<Case> cases = {
        // Copper: 0.127 mm keeps generic, JLCPCB (0.127) and Aisler (0.125).
        {"generic", 5, "1", 0}, {"jlcpcb", 5, "1", 0}, {"aisler", 5, "1", 0},
        {"pcbway", 5, "1", 3}, {"oshpark", 5, "1", 3}, {"eurocircuits", 5, "1", 3},
        // 0.1524 mm keeps them all, OSH Park's 0.152 mm too.
        {"generic", 6, "6", 0}, {"jlcpcb", 6, "6", 0}, {"aisler", 6, "6", 0},
        {"pcbway", 6, "6", 0}, {"oshpark", 6, "6", 0}, {"eurocircuits", 6, "6", 0},
        // 4 pixels, 0.1016 mm, is below every copper figure.
        {"generic", 4, "1", 3}, {"aisler", 4, "1", 3},
        // Silkscreen: 0.1016 mm keeps Eurocircuits (0.10) and OSH Park (no
        // figure), not the 0.15 mm of the others.
        {"generic", 4, "7", 3}, {"jlcpcb", 4, "8", 3}, {"pcbway", 4, "7", 3}, {"aisler", 4, "7", 3},
        {"eurocircuits", 4, "7", 0}, {"oshpark", 4, "7", 0},
        {"generic", 6, "7", 0}, {"eurocircuits", 3, "7", 3},
        // The outline has no width rule.
        {"oshpark", 1, "11", 0}, {"generic", 1, "12", 0},
    };
    for (const Case& c : cases) {
        const std::string name = bitmap(bar(c.barWidth));
        const ProgramRun run = check({"--fab", c.fab, name, "1000", "1000", "4", c.layer});
        EXPECT_EQ(run.status, c.status) << c.fab << ", bar " << c.barWidth << ", layer " << c.layer << ": "
                                        << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CheckProgram, ABrokenRuleIsListedWithItsFigureTheNarrowestAndItsPlaces)
{
    const std::string name = bitmap(bar(5));
    const ProgramRun run = check({"--fab", "oshpark", name, "1000", "1000", "4"});
    EXPECT_EQ(run.status, 3);
    // The place is given by the left pixel of its top row, column 10 and
    // row 10: 10.5 pixels of 0.0254 mm each way.
    EXPECT_EQ(run.err,
              "OSH Park would not make 'art.bmp' on copper as drawn:\n"
              "  lines under 0.152 mm in 1 place, the narrowest 0.127 mm; at 0.27, 0.27 mm\n"
              "  (places in mm from the picture's top left corner)\n");
}

TEST_F(CheckProgram, GapsAreJudgedAndThePaperIsNone)
{
    // Two blocks 4 pixels apart, 0.1016 mm; the paper round them is no gap.
    Rows rows = blank(60, 40);
    box(rows, 5, 5, 20, 30);
    box(rows, 29, 5, 20, 30);
    const std::string name = bitmap(rows);
    const ProgramRun narrow = check({"--fab", "generic", name, "1000", "1000", "4"});
    EXPECT_EQ(narrow.status, 3);
    // The blocks begin at row 5, where a disc from the paper above still
    // reaches with its 3-pixel bottom row: the gap's top row is row 6, at
    // 6.5 x 0.0254 mm; its left column 25.
    EXPECT_NE(narrow.err.find("  gaps under 0.127 mm in 1 place, the narrowest 0.102 mm; at 0.65, 0.17 mm\n"),
              std::string::npos)
        << narrow.err;
    EXPECT_EQ(narrow.err.find("lines under"), std::string::npos) << narrow.err;
    // Apart by 5 pixels they pass.
    Rows apart = blank(60, 40);
    box(apart, 5, 5, 20, 30);
    box(apart, 30, 5, 20, 30);
    EXPECT_EQ(check({"--fab", "generic", bitmap(apart), "1000", "1000", "4"}).status, 0);
}

TEST_F(CheckProgram, RoundDotsTwiceTheMinimumPassAndALineATenthUnderFails)
{
    // OSH Park's 0.152 mm is 12 pixels at 2000 dpi (11.97). Dots of 24
    // pixels, 0.305 mm, 24 pixels apart.
    Rows dots = blank(200, 100);
    for (int cy = 26; cy < 100; cy += 48)
        for (int cx = 26; cx < 200; cx += 48)
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    if (dx * dx + dy * dy <= 12.0 * 12.0) dots[y][x] = '#';
                }
    const ProgramRun kept = check({"--fab", "oshpark", bitmap(dots, "dots.bmp"), "2000", "2000", "4"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err, "OSH Park makes 'dots.bmp' on copper: no line under 0.152 mm, no gap under 0.152 mm.\n");
    // 11 pixels at 2000 dpi, 0.1397 mm: under 0.152 mm by a tenth or less.
    EXPECT_EQ(check({"--fab", "oshpark", bitmap(bar(11)), "2000", "2000", "4"}).status, 3);
}

TEST_F(CheckProgram, SilkscreenCoverageIsJudgedAgainstTheBoard)
{
    // 100 x 100 pixels at 1000 dpi, all drawn: 2.54 mm square, 6.4516 mm2.
    Rows full = blank(100, 100);
    box(full, 0, 0, 100, 100);
    const std::string name = bitmap(full);
    struct Case {
        std::vector<std::string> board;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"--board", "5x5"}, 3, "  silkscreen covering 25.8 % of the 5 x 5 mm board, above Aisler's 25.0 % of a side\n"},
        {{"--board", "6X6"}, 0, "That is 17.9 % of the board's side, within Aisler's 25.0 %.\n"},
        {{}, 0, "give its size with --board WxH to judge that.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--fab", "aisler", name, "1000", "1000", "4", "7"};
        arguments.insert(arguments.begin(), c.board.begin(), c.board.end());
        const ProgramRun run = check(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("The silkscreen covers 100.0 % of its box, 6.45 mm2.\n"), std::string::npos)
            << run.err;
    }
    // Other makers set no limit.
    EXPECT_EQ(check({"--board", "3x3", "--fab", "jlcpcb", name, "1000", "1000", "4", "7"}).status, 0);
}

TEST_F(CheckProgram, BadArgumentsAndFilesAreRefusedWithAMessage)
{
    const std::string name = bitmap(bar(6));
    writeFile(dir + "/text.bmp", std::string("not a bitmap at all, but long enough to be read as one: 0123456789"));
    const std::vector<std::tuple<std::vector<std::string>, int, std::string>> cases = {
        {{"--fab", "fabco", name, "1000", "1000"}, 2,
         "quillet-check: no board maker 'fabco'; the known ones are generic, jlcpcb, pcbway, oshpark, aisler and "
         "eurocircuits.\n"},
        {{name, "1000", "1000"}, 2, "quillet-check: give the board maker with --fab ID: generic, jlcpcb, pcbway, "
                                    "oshpark, aisler and eurocircuits.\n"},
        {{"--fab", "generic", "missing.bmp", "1000", "1000"}, 2,
         "quillet-check: cannot open 'missing.bmp': No such file or directory.\n"},
        {{"--fab", "generic", "text.bmp", "1000", "1000"}, 2,
         "quillet-check: 'text.bmp' is not a BMP, or its pixels end early.\n"},
        {{"--fab", "generic", name, "0", "1000"}, 2,
         "quillet-check: the resolution '0' is not a number of dots per inch above 0 (with at most six decimals).\n"},
        {{"--fab", "generic", name, "1000", "abc"}, 2,
         "quillet-check: the resolution 'abc' is not a number of dots per inch above 0 (with at most six "
         "decimals).\n"},
        {{"--fab", "generic", name, "1000", "1000", "0", "14"}, 2,
         "quillet-check: the layer '14' is not one of the Autotrax layers 1 to 13.\n"},
        {{"--fab", "generic", "--board", "50", name, "1000", "1000"}, 2,
         "quillet-check: the board's size '50' is not WxH in millimetres, such as 50x30.\n"},
        {{"--fab", "generic", "--board", "0x30", name, "1000", "1000"}, 2,
         "quillet-check: the board's size '0x30' is not WxH in millimetres, such as 50x30.\n"},
        {{"--fab"}, 2, "quillet-check: --fab needs a value.\n"},
        {{"--fast", "generic", name, "1000", "1000"}, 2,
         "quillet-check: unknown option '--fast'; see quillet-check --help.\n"},
        {{"--fab", "generic", name, "100000", "100000"}, 2,
         "quillet-check: at 100000 x 100000 dpi the minimum is wider than 255 pixels; judge the bitmap at a "
         "lower resolution.\n"},
    };
    for (const auto& [arguments, status, message] : cases) {
        const ProgramRun run = check(arguments);
        EXPECT_EQ(run.status, status) << message;
        EXPECT_EQ(run.err, message);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(CheckProgram, TheFootprintItWritesGetsTheSameVerdict)
{
    const std::string name = bitmap(bar(5));
    for (const char* fab : {"oshpark", "jlcpcb"}) {
        const ProgramRun judged = check({"--fab", fab, name, "1000", "1000", "4"});
        std::filesystem::remove(dir + "/art.kicad_mod");
        const ProgramRun written =
            check({"--fab", fab, name, "art.kicad_mod", "1000", "1000", "4"}, QUILLET_FOOTPRINT_BINARY);
        EXPECT_EQ(written.status, judged.status) << fab;
        EXPECT_EQ(written.err, judged.err) << fab;
        EXPECT_GT(fileLength(dir + "/art.kicad_mod"), 0) << fab;
    }
    // An unknown maker: nothing written.
    std::filesystem::remove(dir + "/art.kicad_mod");
    const ProgramRun unknown = check({"--fab", "fabco", name, "art.kicad_mod", "1000", "1000"}, QUILLET_FOOTPRINT_BINARY);
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err, "quillet-footprint: no board maker 'fabco'; the known ones are generic, jlcpcb, pcbway, "
                           "oshpark, aisler and eurocircuits\n");
    EXPECT_EQ(fileLength(dir + "/art.kicad_mod"), -1);
}

TEST_F(CheckProgram, UsageAndHelp)
{
    const ProgramRun usage = check({});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind("Usage: quillet-check --fab ID [--board WxH] <Bmp> <XRes> <YRes> [Attr] [Layer]\n", 0),
              0u)
        << usage.err;
    const ProgramRun help = check({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage.err);
    EXPECT_EQ(help.err, "");
}

}  // namespace
