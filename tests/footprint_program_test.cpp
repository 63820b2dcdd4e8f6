// quillet-footprint as a script or a user meets it: through pipes and on a
// pseudo-terminal, its files, messages and exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/terminal_session.h"

namespace {

// Runs the built program against a temporary folder that each test gets anew, then compares its
// exit status, its output and the files it leaves with what is expected. The fixture puts two
// bitmaps there before each test; a test adds any files of its own, starts the program through
// pipes or on a terminal, and reads the result back from the folder. Successful footprints are
// compared byte for byte with a text built here, so a change in the program's layout or number
// format must be made in that text too.
std::vector<std::string> footprint(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = {QUILLET_FOOTPRINT_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

struct FootprintProgramTest : ::testing::Test {
    TempDir dir;

    // dot.bmp has one marked pixel in the middle of a 3 by 3 field, small enough for its whole
    // footprint to be spelled out. f.bmp is the sound input for the refusals, so that only the
    // arguments are at fault.
    void SetUp() override
    {
        writeFile(dir.file("dot.bmp"), makeBmp({"...", ".#.", "..."}));
        writeFile(dir.file("f.bmp"), makeBmp(LETTER_F));
    }

    // A run ended by a signal is reported here, so callers need to compare only the status. The
    // check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    ProgramRun run(const std::vector<std::string>& args)
    {
        ProgramRun result = runPiped(footprint(args), runIn(dir.path));
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        return result;
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(dir.file(name)); }
};

// One pixel, 0.1 mm square at 254 dpi, around the origin.
std::string dotFootprint(const std::string& name, const std::vector<std::string>& layers)
{
    // The name goes in twice and without any escaping, so callers must pass names that hold no
    // quote or backslash.
    std::string text = "(footprint \"" + name + "\" (version 20211014) (generator quillet-footprint)\n"
        "  (layer \"F.Cu\")\n"
        "  (attr board_only exclude_from_pos_files exclude_from_bom)\n"
        "  (fp_text reference \"REF**\" (at 0 0) (layer \"F.Fab\") hide\n"
        "    (effects (font (size 1 1) (thickness 0.15)))\n"
        "  )\n"
        "  (fp_text value \"" + name + "\" (at 0 0) (layer \"F.Fab\") hide\n"
        "    (effects (font (size 1 1) (thickness 0.15)))\n"
        "  )\n";
    // One polygon for each layer, in the order given, which therefore has to be the program's own
    // order. The bitmap is 0.3 mm wide and its middle pixel spans 0.1 to 0.2 mm; measured from the
    // centre at 0.15 that is -0.05 to 0.05.
    for (const std::string& layer : layers)
        text += "  (fp_poly (pts\n"
                "      (xy -0.05 -0.05) (xy 0.05 -0.05) (xy 0.05 0.05) (xy -0.05 0.05)\n"
                "    ) (layer \"" + layer + "\") (width 0) (fill solid))\n";
    return text + ")\n";
}

// No --name is given, so the expected name is OUT without its extension: art.kicad_mod gives
// "art". LAYER is left out as well, and F.Cu is expected. Error output must be empty, so even a
// warning fails the test.
TEST_F(FootprintProgramTest, WritesTheFootprintNamedAfterItsFile)
{
    const ProgramRun written = run({"dot.bmp", "art.kicad_mod", "254", "254", "4"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(readFile(dir.file("art.kicad_mod")), dotFootprint("art", {"F.Cu"}));
}

TEST_F(FootprintProgramTest, MaskAndNameOnTheBack)
{
    // The cases differ in where the options stand, before or after the values, and in how the name
    // is passed, as a separate argument or after '='. Layer 6 with --mask gives the back pair and
    // layer 1 the front pair. All write to the same OUT, but each expects different layers, so a
    // file left by the case before cannot pass for the new one.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> layers;
    } cases[] = {
        {{"--mask", "--name", "Logo 2", "dot.bmp", "out.kicad_mod", "254", "254", "4", "6"}, {"B.Cu", "B.Mask"}},
        {{"dot.bmp", "out.kicad_mod", "254.0", "254", "4", "1", "--mask", "--name=Logo 2"}, {"F.Cu", "F.Mask"}},
        {{"--name", "Logo 2", "dot.bmp", "out.kicad_mod", "254", "254", "4", "8"}, {"B.SilkS"}},
    };
    for (const auto& c : cases) {
        const ProgramRun written = run(c.args);
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(readFile(dir.file("out.kicad_mod")), dotFootprint("Logo 2", c.layers));
    }
}

// Whatever is wrong, the message says what and OUT is not written.
TEST_F(FootprintProgramTest, RefusalsSayWhyAndWriteNothing)
{
    // Bytes 28 and 29 of a BMP hold its bits per pixel; a 2 there makes an otherwise sound file
    // one that is not 1-bit.
    writeFile(dir.file("two-bit.bmp"), spoiled(makeBmp(LETTER_F), 28, 2, 2));
    // Twenty bytes end before a BMP's 14-byte file header and 40-byte info header are complete.
    writeFile(dir.file("short.bmp"), std::vector<uint8_t>(20, 'B'));
    // Status 1 goes with a wrong count of values, 2 with a value, option or file name that is
    // refused, and 252, 254 and 255 with a bitmap that cannot be converted. The message is only a
    // part of the expected text.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"f.bmp", "out.kicad_mod", "300"}, 1, "needs IN.bmp OUT.kicad_mod DPI_X DPI_Y"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "0", "1", "9"}, 1, "too many values: '9'"},
        {{"f.bmp", "out.kicad_mod", "0", "300"}, 2, "DPI_X '0' must be more than 0 dots per inch"},
        {{"f.bmp", "out.kicad_mod", "300", "-5"}, 2, "DPI_Y '-5' must be more than 0"},
        {{"f.bmp", "out.kicad_mod", "300dpi", "300"}, 2, "DPI_X '300dpi' is not a number"},
        {{"f.bmp", "out.kicad_mod", "300", "1.2345678"}, 2, "DPI_Y '1.2345678' has more than six decimals"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "8"}, 2, "ATTRIBUTE '8' must be a whole number from 0 to 7"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "x"}, 2, "ATTRIBUTE 'x' must be"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "0", "0"}, 2, "LAYER '0' must be a whole number from 1 to 13"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "0", "10"}, 2, "layer 10 is a plane layer"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "0", "11"}, 2, "layer 11 is the board outline"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "0", "12"}, 2, "layer 12 is the keep-out layer"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "0", "13"}, 2, "make two footprints, with layers 1 and 6"},
        {{"--mask", "f.bmp", "out.kicad_mod", "300", "300", "0", "7"}, 2, "it needs layer 1 (F.Cu) or 6 (B.Cu), not 7 (F.SilkS)"},
        {{"--fill", "f.bmp", "out.kicad_mod", "300", "300"}, 2, "unknown option '--fill'"},
        {{"f.bmp", "out.kicad_mod", "300", "300", "--name"}, 2, "--name needs a name"},
        {{"--name", "a/b", "f.bmp", "out.kicad_mod", "300", "300"}, 2, "the name 'a/b' cannot name a footprint"},
        {{"none.bmp", "out.kicad_mod", "300", "300"}, 2, "cannot open 'none.bmp': No such file or directory"},
        {{"short.bmp", "out.kicad_mod", "300", "300"}, 255, "'short.bmp' is not a BMP that can be read"},
        {{"two-bit.bmp", "out.kicad_mod", "300", "300"}, 254, "'two-bit.bmp' is not a 1-bit"},
        {{"f.bmp", "out.kicad_mod", "0.01", "300"}, 252, "'f.bmp' is too wide"},
        {{"f.bmp", "f.bmp", "300", "300"}, 2, "'f.bmp' is the bitmap itself"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        // Adds the arguments to any failure in this round, since the checks below are the same for
        // every case.
        SCOPED_TRACE(line);
        const ProgramRun refused = run(c.args);
        EXPECT_EQ(refused.status, c.status);
        // Searching backwards from position 0 can match only there, so this tests that the message
        // starts with the program's name.
        EXPECT_EQ(refused.err.rfind("quillet-footprint: ", 0), 0u) << refused.err;
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_FALSE(exists("out.kicad_mod"));
    }
    // The last case names f.bmp as both IN and OUT, so the bitmap must still hold its original
    // bytes.
    const std::vector<uint8_t> f = makeBmp(LETTER_F);
    EXPECT_EQ(readFile(dir.file("f.bmp")), std::string(f.begin(), f.end()));
}

TEST_F(FootprintProgramTest, AFailedRunKeepsTheOldFile)
{
    writeFile(dir.file("out.kicad_mod"), "old footprint\n");
    writeFile(dir.file("short.bmp"), std::vector<uint8_t>(20, 'B'));
    EXPECT_EQ(run({"short.bmp", "out.kicad_mod", "254", "254", "4"}).status, 255);
    EXPECT_EQ(readFile(dir.file("out.kicad_mod")), "old footprint\n");
    // The same OUT must be replaced by a sound run; otherwise a program that never overwrites
    // would pass the check above.
    EXPECT_EQ(run({"dot.bmp", "out.kicad_mod", "254", "254", "4"}).status, 0);
    EXPECT_EQ(readFile(dir.file("out.kicad_mod")), dotFootprint("out", {"F.Cu"}));
}

// A write cut short (a file-size limit below the footprint's length):
// the old file whole, or no new name, and nothing else left behind.
TEST_F(FootprintProgramTest, AWriteCutShortLeavesTheNameAsItWas)
{
    for (const bool existing : {true, false}) {
        // Both rounds share one folder, so the file of the first round has to go. Removing a file
        // that is not there is no error.
        std::filesystem::remove(dir.file("out.kicad_mod"));
        if (existing) writeFile(dir.file("out.kicad_mod"), "old footprint\n");
        RunOptions limited = runIn(dir.path);
        // The footprint's first two lines take 83 bytes, so a limit of 100 falls inside the third.
        limited.fileSizeLimit = 100;
        const ProgramRun cut = runPiped(footprint({"dot.bmp", "out.kicad_mod", "254", "254", "4"}), limited);
        EXPECT_EQ(cut.status, 249) << existing;
        EXPECT_EQ(cut.err, "quillet-footprint: cannot write 'out.kicad_mod': File too large\n") << existing;
        if (existing) EXPECT_EQ(readFile(dir.file("out.kicad_mod")), "old footprint\n");
        else EXPECT_FALSE(exists("out.kicad_mod")) << "the name the run created was left behind";
        // A folder is listed in no particular order, hence the sets. Comparing all names also
        // catches a temporary file under whatever name.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path))
            names.insert(entry.path().filename().string());
        std::set<std::string> expected = {"dot.bmp", "f.bmp"};
        if (existing) expected.insert("out.kicad_mod");
        EXPECT_EQ(names, expected);
    }
}

// Standard output as OUT is written through: a pipe gets the footprint,
// and the name stays what it was.
TEST_F(FootprintProgramTest, StandardOutputGetsTheFootprintThroughThePipe)
{
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
        // The name is given so that both spellings of standard output yield the same text.
        const ProgramRun piped = run({"--name", "dot", "dot.bmp", name, "254", "254", "4"});
        // Comes before the other checks and in each round, so that a replaced /dev/stdout does not
        // spoil the next round or outlive the test.
        if (putBackReplacedDevStdout())
            ADD_FAILURE() << name << ": /dev/stdout was replaced by a regular file (now put back)";
        EXPECT_EQ(piped.status, 0) << name << ": " << piped.err;
        EXPECT_EQ(piped.out, dotFootprint("dot", {"F.Cu"})) << name;
    }
}

TEST_F(FootprintProgramTest, HelpAndEmptyDrawings)
{
    const ProgramRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: quillet-footprint [--mask] [--name NAME] [--fab ID] IN.bmp OUT.kicad_mod", 0), 0u);
    // With attribute 0 the blank bitmap's pixels are drawn; with 4 none are.
    writeFile(dir.file("blank.bmp"), makeBmp({"..", ".."}));
    // A drawing without pixels still succeeds: status 0, a warning on the error output, and a
    // footprint that has no polygon.
    const ProgramRun empty = run({"blank.bmp", "out.kicad_mod", "254", "254", "4"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.err.find("no pixel of 'blank.bmp' is drawn with attribute 4"), std::string::npos) << empty.err;
    EXPECT_NE(empty.err.find("attribute 0 draws the other colour"), std::string::npos) << empty.err;
    EXPECT_EQ(readFile(dir.file("out.kicad_mod")).find("fp_poly"), std::string::npos);
}

// On a terminal it asks nothing, not even about a file that is there.
TEST_F(FootprintProgramTest, NeverAsksOnATerminal)
{
    writeFile(dir.file("out.kicad_mod"), "old footprint\n");
    TerminalSession terminal;
    startOnTerminal(terminal, footprint({"dot.bmp", "out.kicad_mod", "254", "254", "4"}), runIn(dir.path));
    const ProgramRun end = finishOnTerminal(terminal);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    // A question would show up as text on the terminal, so the output has to be empty.
    EXPECT_EQ(end.out, "");
    EXPECT_EQ(readFile(dir.file("out.kicad_mod")), dotFootprint("out", {"F.Cu"}));
}

}  // namespace
