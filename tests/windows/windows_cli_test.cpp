// The Windows program (cross-built, run under wine) against the Linux one:
// for the same bitmap, arguments and piped answers both must print the same
// bytes, leave the same files and end with the same status.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bmp_fixture.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/wine_program.h"

namespace fs = std::filesystem;

namespace {

std::string setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

const std::string LINUX_PROGRAM = setting("QUILLET_LINUX_EXE", QUILLET_LINUX_EXE_DEFAULT);
const std::string WINDOWS_PROGRAM = setting("QUILLET_WINDOWS_EXE", QUILLET_WINDOWS_EXE_DEFAULT);

// Not symmetric either way, so that a mirror that goes wrong shows.
const std::vector<std::string> PICTURE = {
    "#############",
    "#...........#",
    "#.##..###...#",
    "#.#.#.#..#..#",
    "#.##..###...#",
    "##..........#",
    "#############",
};

std::vector<uint8_t> picture(const BmpLayout& layout = {})
{
    return makeBmp(PICTURE, layout);
}

std::vector<uint8_t> spoiled(size_t offset, uint32_t value, int width)
{
    std::vector<uint8_t> bmp = picture();
    if (width == 2) putU16(bmp, offset, static_cast<uint16_t>(value));
    else putU32(bmp, offset, value);
    return bmp;
}

// One row of `width` pixels: a track, a gap of 9243 pixels and a track.
std::vector<uint8_t> wideRow(size_t width)
{
    size_t side = (width - 9243) / 2;
    return makeBmp({std::string(side, '#') + std::string(9243, '.') +
                    std::string(width - side - 9243, '#')});
}

BmpLayout topDown()
{
    BmpLayout layout;
    layout.topDown = true;
    return layout;
}

enum class Before { Nothing, OldPcb, PcbDirectory };

const std::string OLD_CONTENTS = "old contents\r\n";
constexpr int SAME = -1000;

struct Case {
    const char* name;
    std::vector<uint8_t> bitmap;  // saved as pic.bmp unless empty
    std::vector<std::string> args;
    std::string input;            // piped standard input
    int windowsStatus;            // as wine reports it: the low 8 bits
    const char* says = "";        // text the Windows program must print
    Before before = Before::Nothing;
    int linuxStatus = SAME;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<std::string> with(std::vector<std::string> rest)
{
    rest.insert(rest.begin(), {"pic.bmp", "out.pcb"});
    return rest;
}

const std::vector<Case> CASES = {
    // Arguments and prompts.
    {"NoArguments", picture(), {}, "", 1, "\nUSAGE:quillet.exe <Bmp> <PCB> [XRes]"},
    {"OnlyTheBitmap", picture(), {"pic.bmp"}, "", 1, "[Ratio]\tProtel-PCB Skew Ratio [-1, 1]"},
    {"BothResolutionsPiped", picture(), with({}), "300\n300.5\n", 0,
     "Please input X resolution==> Please input Y resolution==> "},
    {"RepliesWithCrLf", picture(), with({}), "300\r\n72.5\r\n", 0},
    {"OnlyYPiped", picture(), with({"2.54"}), "300dpi\n", 0},
    {"EmptyRepliesDefaultAccepted", picture(), with({}), "\n\nY", 0,
     "Use default resolution(1000 X 1000) ?(Y/N)"},
    {"DefaultDeclined", picture(), with({"0", "300"}), "y", 1,
     "WARNING: Resolution(0 X 300) out of range!"},
    {"InputEndsAtDefaultQuestion", picture(), with({"-0.5", "300"}), "", 1},
    {"ResolutionRefused", picture(), with({"0.1234567", "300"}), "", 2,
     "\aX resolution '0.1234567' cannot be used"},
    {"OldPcbOverwrittenAfterKey", picture(), with({"1000", "1000"}), "n", 0,
     "\a\nFile 'out.pcb' already exists!\nPress Ctrl-C to break", Before::OldPcb},
    // A key is a byte: Ctrl-Z is no end of input, as it would be in text mode.
    {"CtrlZByteIsAKey", picture(), with({"1000", "1000"}), "\x1a", 0, "", Before::OldPcb},
    // Ends as the break key does: STATUS_CONTROL_C_EXIT (0xC000013A, whose
    // low byte wine reports); Linux reports the signal.
    {"InputEndsAtOverwriteQuestion", picture(), with({"1000", "1000"}), "", 0x3A, "", Before::OldPcb,
     128 + 2},
    {"BitmapMissing", {}, {"missing.bmp", "out.pcb", "1000", "1000"}, "", 2,
     "\aOpen missing.bmp error!\n"},
    {"BitmapMissingOldPcbKept", {}, {"missing.bmp", "out.pcb", "1000", "1000"}, "x", 2,
     "already exists!\nPress Ctrl-C to break, any other key to overwrite...\n\aOpen missing.bmp",
     Before::OldPcb},
    // A failure leaves an existing file as it was and no temporary file
    // beside it; success replaces it whole (OldPcbOverwrittenAfterKey).
    {"OldPcbKeptAfterBadBmp", spoiled(0, 0x4142, 2), with({"1000", "1000"}), "k", 255,
     "\aBMP file is bad or not bmp!\n", Before::OldPcb},
    {"OldPcbKeptAfterDecline", picture(), with({"0", "300"}), "kn", 1, "", Before::OldPcb},
    {"OldPcbKeptWhenTooTall", makeBmp({"#", "#", "#"}), with({"1000", "0.000001"}), "k", 248,
     "\aHEIGHT of BMP file 'pic.bmp' is too large!\n", Before::OldPcb},
    {"PcbIsDirectory", picture(), with({"1000", "1000"}), "x", 2, "\aCreating out.pcb error!\n",
     Before::PcbDirectory},
    // Every result code the command line can meet.
    {"NotABmp", spoiled(0, 0x4142, 2), with({"1000", "1000"}), "", 255,
     "\aBMP file is bad or not bmp!\n"},
    {"NotMono", spoiled(28, 8, 2), with({"1000", "1000"}), "", 254,
     "\aBMP file must be Black_White type!\n"},
    // The one closing message without a line end: the program has always printed it so.
    {"Compressed", spoiled(30, 1, 4), with({"1000", "1000"}), "", 253,
     "\aCannot display compressed BMP!"},
    {"TooWide", makeBmp({std::string(65536, '.')}), with({"1000", "1000"}), "", 252,
     "\aWIDTH of BMP file 'pic.bmp' is too large!\n"},
    {"TooWideInSinglePrecision", wideRow(49244), with({"751.4", "1000"}), "", 252},
    {"DiskFull", picture(), {"pic.bmp", "/dev/full", "1000", "1000"}, "x", 249,
     "\aWriting /dev/full error!\n"},
    // Golden files: every option, fractional resolutions, the skew.
    {"WidestInSinglePrecision", wideRow(49243), with({"751.4", "1000"}), "", 0},
    {"MirroredFractionalSkewed", picture(), with({"300.5", "72.5", "3", "13", "0.3"}), "", 0},
    {"NegativeSkewedBack", picture(), with({"2.54", "600", "4", "2", "-0.25"}), "", 0},
    {"XMirrorFullSkew", picture(), with({"1000", "1000", "1", "1", "1"}), "", 0},
    {"YMirrorFullBackSkew", picture(), with({"1000", "999.9", "2", "7", "-1"}), "", 0},
    {"TopDown", picture(topDown()), with({"751.4", "333.3", "5"}), "", 0},
    {"RatioOutOfRange", picture(), with({"600", "600", "9", "14", "12.5"}), "", 0,
     "PCB Skew Ratio is out of range(    12.5), ignored!!!\n"},
    {"WordsAndExtraArguments", picture(), with({"600", "600", "abc", "abc", "abc", "more"}), "",
     0},
};

using Files = std::map<std::string, std::string>;  // name -> bytes ("<dir>" for a directory)

Files filesIn(const fs::path& directory)
{
    Files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] =
            entry.is_directory() ? "<dir>" : readFile(entry.path());
    return files;
}

struct Outcome {
    ProgramRun run;
    Files files;
};

const fs::path SCRATCH = fs::temp_directory_path() / ("quillet-windows-" + std::to_string(getpid()));

struct ScratchCleanup : ::testing::Environment {
    void TearDown() override { fs::remove_all(SCRATCH); }
};
const ::testing::Environment* const cleanup = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);

// A fresh directory per program and case.
fs::path scratch(const std::string& name)
{
    fs::path directory = SCRATCH / name;
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory;
}

void prepare(const fs::path& directory, const Case& c)
{
    if (!c.bitmap.empty()) writeFile(directory / "pic.bmp", c.bitmap);
    if (c.before == Before::OldPcb) writeFile(directory / "out.pcb", OLD_CONTENTS);
    if (c.before == Before::PcbDirectory) fs::create_directory(directory / "out.pcb");
}

Outcome runCase(const Case& c, const std::vector<std::string>& command, const std::string& where)
{
    fs::path directory = scratch(std::string(c.name) + "-" + where);
    prepare(directory, c);
    Outcome outcome;
    outcome.run = runPiped(command, runIn(directory, c.input));
    outcome.files = filesIn(directory);
    return outcome;
}

// The usage text names the program after the last '\' of its path, which on
// Windows keeps the extension.
std::string asOnLinux(std::string output)
{
    const std::string windowsName = "USAGE:quillet.exe ";
    size_t at = output.find(windowsName);
    if (at != std::string::npos) output.replace(at, windowsName.size(), "USAGE:quillet ");
    return output;
}

class WindowsCase : public ::testing::TestWithParam<Case> {};

TEST_P(WindowsCase, MatchesLinux)
{
    const Case& c = GetParam();
    ASSERT_TRUE(fs::exists(WINDOWS_PROGRAM)) << WINDOWS_PROGRAM << " is missing: build it with "
                                             << "scripts/ci/50-windows.sh";
    std::vector<std::string> onLinuxCommand = {LINUX_PROGRAM};
    onLinuxCommand.insert(onLinuxCommand.end(), c.args.begin(), c.args.end());
    Outcome onWindows = runCase(c, underWine(WINDOWS_PROGRAM, c.args), "windows");
    Outcome onLinux = runCase(c, onLinuxCommand, "linux");

    EXPECT_EQ(shellStatus(onWindows.run), c.windowsStatus);
    EXPECT_EQ(shellStatus(onLinux.run), c.linuxStatus == SAME ? c.windowsStatus : c.linuxStatus);
    EXPECT_NE(onWindows.run.out.find(c.says), std::string::npos) << onWindows.run.out;
    EXPECT_EQ(asOnLinux(onWindows.run.out), onLinux.run.out);
    EXPECT_EQ(onWindows.run.err, onLinux.run.err);
    EXPECT_EQ(onWindows.files, onLinux.files);
    // Written beside and renamed: the old file whole, or the new one whole.
    EXPECT_EQ(onWindows.files.size(), onWindows.files.count("pic.bmp") + onWindows.files.count("out.pcb"));
    if (c.before == Before::OldPcb && c.windowsStatus != 0) {
        EXPECT_EQ(onWindows.files["out.pcb"], OLD_CONTENTS);
    }
    if (c.windowsStatus == 0) {
        ASSERT_TRUE(onWindows.files.count("out.pcb"));
        EXPECT_EQ(onWindows.files["out.pcb"].rfind("PCB FILE 4\r\n", 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, WindowsCase, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Files worked out by hand, at 1000 dpi with Negative (1-bits are drawn).
// With the double nearest 0.3 (just below it), 10 x 0.3 is 3 - 2^-53 with a
// 64-bit significand and truncates to 2; a double product would give 3.
TEST(WindowsProgram, WritesTheHandCheckedFiles)
{
    struct HandChecked {
        std::string row;
        std::string ratio;
        std::string records;
    };
    const HandChecked files[] = {
        {"##.#", "0", ft(0, 0, 2, 0, 1) + ft(3, 0, 4, 0, 1)},
        {"##########..#", "0.3", ft(0, 0, 10, 2, 1) + ft(12, 3, 13, 3, 1)},
    };
    for (const HandChecked& file : files) {
        fs::path directory = scratch("hand-checked");
        std::vector<uint8_t> bmp = makeBmp({file.row});
        writeFile(directory / "pic.bmp", bmp);
        ProgramRun run = runPiped(
            underWine(WINDOWS_PROGRAM, {"pic.bmp", "out.pcb", "1000", "1000", "4", "1", file.ratio}),
            runIn(directory));
        EXPECT_EQ(shellStatus(run), 0) << file.row;
        EXPECT_EQ(readFile(directory / "out.pcb"), pcbFile(file.records)) << file.row;
    }
}

// A complete new file takes the old one's place (ReplaceFileW, which keeps
// its attributes); a file with a second hard link gets the new content
// copied into it, so both names hold the new file.
TEST(WindowsProgram, SuccessPutsTheWholeNewFileInPlaceAndKeepsHardLinks)
{
    fs::path directory = scratch("replaced");
    std::vector<uint8_t> bmp = makeBmp({"##.#"});
    writeFile(directory / "pic.bmp", bmp);
    writeFile(directory / "out.pcb", OLD_CONTENTS);
    writeFile(directory / "linked.pcb", OLD_CONTENTS);
    fs::create_hard_link(directory / "linked.pcb", directory / "twin.pcb");
    const std::string board = pcbFile(ft(0, 0, 2, 0, 1) + ft(3, 0, 4, 0, 1));
    for (const char* name : {"out.pcb", "linked.pcb"}) {
        ProgramRun run = runPiped(underWine(WINDOWS_PROGRAM, {"pic.bmp", name, "1000", "1000", "4"}),
                                  runIn(directory, "k"));
        EXPECT_EQ(shellStatus(run), 0) << name << ":\n" << run.out;
        EXPECT_EQ(readFile(directory / name), board) << name;
    }
    EXPECT_EQ(readFile(directory / "twin.pcb"), board);
    EXPECT_EQ(fs::hard_link_count(directory / "twin.pcb"), 2u);
    EXPECT_EQ(filesIn(directory).size(), 4u);  // no temporary file left
}

// Windows keeps the whole exit code: a batch file sees the negative result
// codes themselves, where wine hands a Linux caller their low 8 bits.
TEST(WindowsProgram, ErrorLevelIsTheResultCode)
{
    fs::path directory = scratch("errorlevel");
    fs::copy_file(WINDOWS_PROGRAM, directory / "quillet.exe");
    writeFile(directory / "bad.bmp", "not a bitmap");
    writeFile(directory / "status.bat", "@quillet.exe bad.bmp out.pcb 600 600 >nul\r\n"
                                        "@echo %ERRORLEVEL%\r\n"
                                        "@quillet.exe >nul\r\n"
                                        "@echo %ERRORLEVEL%\r\n");
    ProgramRun run = runPiped(underWine("cmd", {"/c", "status.bat"}), runIn(directory));
    EXPECT_EQ(run.out, "-1\r\n1\r\n");
}

// The keys on a console: wine gives the program one when it runs on a
// terminal. A key is taken without echo, the replies to the prompts are
// lines shown as typed, and Ctrl-C at a question ends the program there and
// then. (Wine reports no status for the break, so none is checked.)
struct TypedKey {
    std::string after;  // typed once the console shows this, after the previous one
    std::string key;
};

struct ConsoleCase {
    const char* name;
    std::vector<std::string> resolutions;
    Before before;
    std::vector<TypedKey> keys;
    bool converts;                   // else the last key breaks the run off
    std::vector<std::string> shows;  // more that the console must show
};

void PrintTo(const ConsoleCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string OVERWRITE_PROMPT = "any other key to overwrite...\n";
const std::string DEFAULT_PROMPT = "?(Y/N)";

const std::vector<ConsoleCase> CONSOLE_CASES = {
    {"KeyAtOverwriteQuestionIsNotEchoed", {"1000", "1000"}, Before::OldPcb,
     {{OVERWRITE_PROMPT, "q"}}, true, {}},
    {"TypedRepliesThenAKey", {}, Before::OldPcb,
     {{"Please input X resolution==> ", "300\r"},
      {"Please input Y resolution==> ", "250\r"},
      {OVERWRITE_PROMPT, "q"}},
     true,
     {"Please input X resolution==> 300\nPlease input Y resolution==> 250\n",
      "Physical Size(inches) ->   0.04 X   0.03\n"}},
    {"CtrlCAtOverwriteQuestionLeavesEverything", {"1000", "1000"}, Before::OldPcb,
     {{OVERWRITE_PROMPT, "\x03"}}, false, {}},
    {"UpperCaseYAcceptsTheDefault", {"0", "300"}, Before::Nothing, {{DEFAULT_PROMPT, "Y"}}, true, {}},
    {"CtrlCAtDefaultQuestionEndsTheRun", {"0", "300"}, Before::Nothing,
     {{DEFAULT_PROMPT, "\x03"}}, false, {}},
};

// What the program printed after `prompt`.
std::string after(const std::string& output, const std::string& prompt)
{
    size_t at = output.find(prompt);
    return at == std::string::npos ? "<no prompt>" : output.substr(at + prompt.size());
}

class WindowsConsole : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(WindowsConsole, KeysAsOnWindows)
{
    const ConsoleCase& c = GetParam();
    fs::path directory = scratch(std::string("console-") + c.name);
    prepare(directory, Case{c.name, picture(), {}, "", 0, "", c.before});
    std::vector<std::string> args = {"pic.bmp", "out.pcb"};
    args.insert(args.end(), c.resolutions.begin(), c.resolutions.end());
    TerminalSession console;
    console.wineConsole = true;
    startOnTerminal(console, underWine(WINDOWS_PROGRAM, args), runIn(directory));
    for (const TypedKey& typed : c.keys)
        ASSERT_TRUE(typeOnWineConsole(console, typed.after, typed.key)) << console.output;
    ProgramRun run = finishOnTerminal(console);
    Files files = filesIn(directory);

    EXPECT_FALSE(run.timedOut) << "still waiting: " << run.out;
    const std::string shownAfterLastKey = after(run.out, c.keys.back().after);
    for (const std::string& text : c.shows) EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
    if (c.converts) {
        EXPECT_EQ(shellStatus(run), 0) << run.out;
        EXPECT_EQ(shownAfterLastKey.rfind("\nFile Length-> ", 0), 0u) << run.out;
        EXPECT_EQ(files["out.pcb"].rfind("PCB FILE 4\r\n", 0), 0u);
    } else {
        EXPECT_EQ(shownAfterLastKey.find("File"), std::string::npos) << run.out;
        EXPECT_EQ(files["out.pcb"], c.before == Before::OldPcb ? OLD_CONTENTS : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowsConsole, ::testing::ValuesIn(CONSOLE_CASES),
                         [](const ::testing::TestParamInfo<ConsoleCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
