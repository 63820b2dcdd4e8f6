// Faults around the files, seen as a user sees them: the built program run
// on a full disk, on files and folders it cannot use, on FIFOs, and stopped
// by a signal halfway through writing. Whatever fails, a PCB name holds
// what it held before or the complete new file.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bmp_fixture.h"
#include "cli_transcript.h"
#include "quillet_command.h"
#include "support/bmp_file.h"
#include "support/files.h"
#include "support/program_run.h"

namespace {

const std::vector<std::string> SMALL_PICTURE = {"#..#", ".##."};

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A bitmap whose conversion writes some 150 MB, long enough to be caught
// halfway: 10000 equal rows of 8000 pixels in runs of 8, about 15 KB of
// records per row.
std::vector<uint8_t> longConversionBitmap()
{
    BmpHeaderFields fields;
    fields.width = 8000;
    fields.height = 10000;
    std::vector<uint8_t> bmp = bmpHeaders(fields);
    std::vector<uint8_t> row(bmpRowStride(fields.width), 0);
    for (size_t k = 0; k < row.size(); k += 2) row[k] = 0xFF;
    for (int32_t r = 0; r < fields.height; ++r) bmp.insert(bmp.end(), row.begin(), row.end());
    return bmp;
}

struct RefusalCase {
    const char* what;
    std::vector<std::string> args;  // bitmap and PCB file, as typed
    std::string keys;               // for the overwrite question
    bool withoutOverride;
    std::string out;  // the whole of standard output
    int status;
};

TEST(OutputFaults, FilesThatCannotBeUsed)
{
    // SMALL_PICTURE's file: 14 + 40 header bytes, 8 of palette, 2 rows of 4.
    const std::string report = headerReport("70", "4X2", "8", "  0.00 X   0.00");
    const RefusalCase cases[] = {
        {"full disk", {"in.bmp", "/dev/full"}, "k", false,
         BANNER + overwriteQuestion("/dev/full") + report + "\aWriting /dev/full error!\n", 249},
        {"read-only PCB file", {"in.bmp", "readonly.pcb"}, "k", true,
         BANNER + overwriteQuestion("readonly.pcb") + "\aCreating readonly.pcb error!\n", 2},
        {"PCB name is a directory", {"in.bmp", "folder.pcb"}, "k", false,
         BANNER + overwriteQuestion("folder.pcb") + "\aCreating folder.pcb error!\n", 2},
        {"PCB in a missing folder", {"in.bmp", "missing/out.pcb"}, "", false,
         BANNER + "\aCreating missing/out.pcb error!\n", 2},
        {"bitmap is a directory", {"folder.bmp", "out.pcb"}, "", false,
         BANNER + "\aOpen folder.bmp error!\n", 2},
        {"unreadable bitmap", {"unreadable.bmp", "out.pcb"}, "", true,
         BANNER + "\aOpen unreadable.bmp error!\n", 2},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir;
        writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
        writeFile(dir.file("unreadable.bmp"), makeBmp(SMALL_PICTURE));
        chmod(dir.file("unreadable.bmp").c_str(), 0);
        writeFile(dir.file("readonly.pcb"), "keep");
        chmod(dir.file("readonly.pcb").c_str(), 0444);
        mkdir(dir.file("folder.pcb").c_str(), 0755);
        mkdir(dir.file("folder.bmp").c_str(), 0755);

        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"1000", "1000"});
        RunOptions options = runIn(dir.path);
        options.input = c.keys;
        options.withoutOverride = c.withoutOverride;
        ProgramRun run = runPiped(quillet(args), options);
        EXPECT_TRUE(run.exited) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
        EXPECT_EQ(readFile(dir.file("readonly.pcb")), "keep") << c.what;
        EXPECT_EQ(fileLength(dir.file("out.pcb")), -1) << c.what;  // never created
        EXPECT_EQ(fileLength(dir.file("missing")), -1) << c.what;
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.pcb"))) << c.what;
    }
}

TEST(OutputFaults, FileSizeLimitIsAWriteErrorAndEmptiesTheFile)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), longConversionBitmap());
    RunOptions options = runIn(dir.path);
    options.fileSizeLimit = 3 << 20;
    ProgramRun run = runPiped(quillet({"in.bmp", "out.pcb", "1000", "1000"}), options);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 249);
    EXPECT_TRUE(endsWith(run.out, "\aWriting out.pcb error!\n")) << run.out;
    EXPECT_EQ(fileLength(dir.file("out.pcb")), 0);
}

TEST(OutputFaults, FifoAsBitmapIsRefusedWithoutWaitingForAWriter)
{
    // What arrives through a pipe cannot be measured or read twice; opening
    // a FIFO that nobody writes would wait forever.
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("in.bmp").c_str(), 0644), 0);
    ProgramRun run = runPiped(quillet({"in.bmp", "out.pcb", "1000", "1000"}), runIn(dir.path));
    EXPECT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(endsWith(run.out, "-------\n\aOpen in.bmp error!\n")) << run.out;
    EXPECT_EQ(fileLength(dir.file("out.pcb")), -1);
}

TEST(OutputFaults, PcbFileThatIsTheBitmapIsRefused)
{
    // Under its own name, through a symbolic link and through a hard link:
    // the bitmap is never emptied and no question is asked.
    // /proc/self/fd/3 and /dev/fd/3 name the bitmap once the program has
    // opened it, so only what was opened can tell.
    for (const char* pcbName : {"in.bmp", "link.pcb", "hard.pcb", "./in.bmp", "/proc/self/fd/3", "/dev/fd/3"}) {
        TempDir dir;
        std::vector<uint8_t> bmp = makeBmp(SMALL_PICTURE);
        writeFile(dir.file("in.bmp"), bmp);
        ASSERT_EQ(symlink("in.bmp", dir.file("link.pcb").c_str()), 0);
        ASSERT_EQ(link(dir.file("in.bmp").c_str(), dir.file("hard.pcb").c_str()), 0);
        ProgramRun run = runPiped(quillet({"in.bmp", pcbName, "1000", "1000"}), runIn(dir.path, "k"));
        EXPECT_EQ(run.status, 2) << pcbName;
        EXPECT_TRUE(endsWith(run.out, std::string("-------\n\aPCB file '") + pcbName +
                                          "' is the bitmap itself!\n"))
            << run.out;
        EXPECT_EQ(readFile(dir.file("in.bmp")), std::string(bmp.begin(), bmp.end())) << pcbName;
    }
}


const std::string OLD_BOARD = std::string("PCB FILE 4\r\nFT\r\n0 0 7 0 1 1 0\r\nENDPCB") + '\0';

// The names in `dir` besides `expected`: temporary files left behind.
std::vector<std::string> strayNames(const std::string& dir, const std::set<std::string>& expected)
{
    std::vector<std::string> stray;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return {"<cannot list " + dir + ">"};
    while (dirent* entry = readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && !expected.count(name)) stray.push_back(name);
    }
    closedir(listing);
    return stray;
}

struct FailureCase {
    const char* what;
    std::vector<uint8_t> bitmap;
    std::vector<std::string> resolutions;
    std::string keys;  // after the overwrite question's key
    long fileSizeLimit;
    int status;
    std::string message;  // the end of standard output; <PCB> stands for the name
};

std::vector<FailureCase> failureCases()
{
    return {
        {"bad BMP", spoiled(makeBmp(SMALL_PICTURE), 0, 0x4142, 2), {"1000", "1000"}, "", -1, 255,
         "\aBMP file is bad or not bmp!\n"},
        {"not 1-bit", spoiled(makeBmp(SMALL_PICTURE), 28, 24, 2), {"1000", "1000"}, "", -1, 254,
         "\aBMP file must be Black_White type!\n"},
        {"compressed", spoiled(makeBmp(SMALL_PICTURE), 30, 1, 4), {"1000", "1000"}, "", -1, 253,
         "\aCannot display compressed BMP!"},
        {"too wide", makeBmp({std::string(65536, '.')}), {"1000", "1000"}, "", -1, 252,
         "\aWIDTH of BMP file 'in.bmp' is too large!\n"},
        // Three rows of 10^9 mils each.
        {"too tall", makeBmp({"#", "#", "#"}), {"1000", "0.000001"}, "", -1, 248,
         "\aHEIGHT of BMP file 'in.bmp' is too large!\n"},
        {"empty bitmap file", {}, {"1000", "1000"}, "", -1, 255, "\aBMP file is bad or not bmp!\n"},
        {"default declined", makeBmp(SMALL_PICTURE), {"0", "300"}, "n", -1, 1,
         "Use default resolution(1000 X 1000) ?(Y/N)"},
        {"file-size limit mid-way", longConversionBitmap(), {"1000", "1000"}, "", 3 << 20, 249,
         "\aWriting <PCB> error!\n"},
    };
}

std::string withName(std::string message, const std::string& pcbName)
{
    size_t at = message.find("<PCB>");
    if (at != std::string::npos) message.replace(at, 5, pcbName);
    return message;
}

ProgramRun runFailure(const TempDir& dir, const FailureCase& c, const std::string& pcbName,
                    const std::string& overwriteKey)
{
    writeFile(dir.file("in.bmp"), c.bitmap);
    std::vector<std::string> args = {"in.bmp", pcbName};
    args.insert(args.end(), c.resolutions.begin(), c.resolutions.end());
    RunOptions options = runIn(dir.path);
    options.input = overwriteKey + c.keys;
    options.fileSizeLimit = c.fileSizeLimit;
    return runPiped(quillet(args), options);
}

TEST(PcbFileKept, AnExistingFileIsByteIdenticalAfterEveryFailure)
{
    for (const FailureCase& c : failureCases()) {
        TempDir dir;
        writeFile(dir.file("keep.pcb"), OLD_BOARD);
        chmod(dir.file("keep.pcb").c_str(), 0640);
        ProgramRun run = runFailure(dir, c, "keep.pcb", "k");
        EXPECT_TRUE(run.exited) << c.what << ": ended by signal " << run.signal;
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_TRUE(endsWith(run.out, withName(c.message, "keep.pcb"))) << c.what << ":\n" << run.out;
        EXPECT_EQ(readFile(dir.file("keep.pcb")), OLD_BOARD) << c.what;
        EXPECT_EQ(strayNames(dir.path, {"in.bmp", "keep.pcb"}), std::vector<std::string>{}) << c.what;
    }
}

TEST(PcbFileKept, ANewNameIsAnEmptyFileAfterEveryFailure)
{
    for (const FailureCase& c : failureCases()) {
        TempDir dir;
        ProgramRun run = runFailure(dir, c, "new.pcb", "");
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_TRUE(endsWith(run.out, withName(c.message, "new.pcb"))) << c.what << ":\n" << run.out;
        EXPECT_EQ(fileLength(dir.file("new.pcb")), 0) << c.what;
        EXPECT_EQ(strayNames(dir.path, {"in.bmp", "new.pcb"}), std::vector<std::string>{}) << c.what;
    }
}

// Bottom row ".##." first, then "#..#"; attribute 4 draws the 1 bits.
const std::string SMALL_PICTURE_PCB = pcbFile(ft(1, 0, 3, 0, 1) + ft(0, 1, 1, 1, 1) + ft(3, 1, 4, 1, 1));

TEST(PcbFileKept, SuccessReplacesTheFileWholeWithItsPermissionsAndThroughALink)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
    ASSERT_EQ(mkdir(dir.file("boards").c_str(), 0755), 0);
    writeFile(dir.file("boards/real.pcb"), OLD_BOARD);
    chmod(dir.file("boards/real.pcb").c_str(), 0604);
    ASSERT_EQ(symlink("boards/real.pcb", dir.file("link.pcb").c_str()), 0);
    // A second link to the old file keeps the old contents: the new file
    // was moved over it, not written into it.
    ASSERT_EQ(link(dir.file("boards/real.pcb").c_str(), dir.file("twin.pcb").c_str()), 0);
    for (const char* name : {"new.pcb", "boards/real.pcb", "link.pcb"}) {
        ProgramRun run = runPiped(quillet({"in.bmp", name, "1000", "1000", "4"}), runIn(dir.path, "k"));
        EXPECT_EQ(run.status, 0) << name << ":\n" << run.out;
        EXPECT_EQ(readFile(dir.file(name)), SMALL_PICTURE_PCB) << name;
    }
    EXPECT_EQ(readFile(dir.file("twin.pcb")), OLD_BOARD);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("link.pcb").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced instead of its target";
    ASSERT_EQ(stat(dir.file("boards/real.pcb").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(strayNames(dir.path, {"in.bmp", "new.pcb", "boards", "link.pcb", "twin.pcb"}), std::vector<std::string>{});
    EXPECT_EQ(strayNames(dir.file("boards"), {"real.pcb"}), std::vector<std::string>{});
}

// The temporary file beside `pcbName`, or "" when there is none.
std::string temporaryBeside(const std::string& dir, const std::string& pcbName)
{
    const std::string prefix = "." + pcbName + ".quillet-";
    for (const std::string& name : strayNames(dir, {}))
        if (name.compare(0, prefix.size(), prefix) == 0) return name;
    return "";
}

// Waits until the program is writing, holds it still and returns what it
// has written so far; empty when it ended before it could be caught.
std::string stopWhileWriting(const PipedProgram& program, const std::string& dir,
                             const std::string& pcbName)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        std::string temporary = temporaryBeside(dir, pcbName);
        if (!temporary.empty() && fileLength(dir + "/" + temporary) > (1 << 16)) {
            kill(program.pid, SIGSTOP);
            return readFile(dir + "/" + temporary);
        }
        if (std::chrono::steady_clock::now() > deadline) return "";
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

TEST(PcbFileKept, ASignalMidWayLeavesTheNameAsItWasAndEndsTheProgramByIt)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), longConversionBitmap());
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGXCPU, SIGKILL}) {
        for (bool existing : {true, false}) {
            const std::string name = existing ? "keep.pcb" : "new.pcb";
            if (existing) writeFile(dir.file(name), OLD_BOARD);
            PipedProgram program =
                startPiped(quillet({"in.bmp", name, "1000", "1000"}), runIn(dir.path, "k"));
            std::string partial = stopWhileWriting(program, dir.path, name);
            kill(program.pid, signal);
            kill(program.pid, SIGCONT);
            ProgramRun run = finishPiped(program);
            ASSERT_EQ(partial.compare(0, 12, "PCB FILE 4\r\n"), 0) << "not caught writing, signal " << signal;
            EXPECT_FALSE(endsWith(partial, std::string("ENDPCB\0", 7)));
            EXPECT_FALSE(run.exited) << "exit status " << run.status;
            EXPECT_EQ(run.signal, signal);
            EXPECT_EQ(readFile(dir.file(name)), existing ? OLD_BOARD : "") << "signal " << signal;
            std::string left = temporaryBeside(dir.path, name);
            if (signal == SIGKILL) {
                // Nothing can tidy up after SIGKILL: the stray is plainly ours.
                EXPECT_FALSE(left.empty());
                EXPECT_FALSE(endsWith(left, ".pcb")) << left;
                unlink(dir.file(left).c_str());
            }
            EXPECT_EQ(strayNames(dir.path, {"in.bmp", name}), std::vector<std::string>{}) << "signal " << signal;
            unlink(dir.file(name).c_str());
        }
    }
}

// In a directory where no temporary file can be made, a writable file is
// written in place: kept up to the header line, emptied by a later failure.
TEST(PcbFileKept, WrittenInPlaceWhenNoTemporaryFileCanBeMadeBesideIt)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
    writeFile(dir.file("bad.bmp"), spoiled(makeBmp(SMALL_PICTURE), 0, 0x4142, 2));
    writeFile(dir.file("long.bmp"), longConversionBitmap());
    writeFile(dir.file("keep.pcb"), OLD_BOARD);
    chmod(dir.path.c_str(), 0555);
    RunOptions options = runIn(dir.path);
    options.withoutOverride = true;
    options.input = "k";
    ProgramRun bad = runPiped(quillet({"bad.bmp", "keep.pcb", "1000", "1000"}), options);
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), OLD_BOARD);

    options.fileSizeLimit = 3 << 20;
    ProgramRun limited = runPiped(quillet({"long.bmp", "keep.pcb", "1000", "1000"}), options);
    EXPECT_EQ(limited.status, 249);
    EXPECT_EQ(fileLength(dir.file("keep.pcb")), 0);

    options.fileSizeLimit = -1;
    ProgramRun good = runPiped(quillet({"in.bmp", "keep.pcb", "1000", "1000", "4"}), options);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), SMALL_PICTURE_PCB);
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(strayNames(dir.path, {"in.bmp", "bad.bmp", "long.bmp", "keep.pcb"}), std::vector<std::string>{});
}

TEST(OutputFaults, FifoWithoutAReaderIsRefusedAtOnce)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
    ASSERT_EQ(mkfifo(dir.file("out.pcb").c_str(), 0644), 0);
    ProgramRun run = runPiped(quillet({"in.bmp", "out.pcb", "1000", "1000"}), runIn(dir.path, "k"));
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(endsWith(run.out, "already exists!\nPress Ctrl-C to break, any other key to overwrite...\n"
                                  "\aCreating out.pcb error!\n"))
        << run.out;
}

TEST(OutputFaults, FifoReaderThatGoesAwayIsAWriteError)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), longConversionBitmap());
    ASSERT_EQ(mkfifo(dir.file("out.pcb").c_str(), 0644), 0);
    int reader = open(dir.file("out.pcb").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    PipedProgram program = startPiped(quillet({"in.bmp", "out.pcb", "1000", "1000"}), runIn(dir.path, "k"));
    std::string got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    while (got.size() < 100000 && std::chrono::steady_clock::now() < deadline) {
        ssize_t count = read(reader, buffer, sizeof buffer);
        if (count > 0) got.append(buffer, static_cast<size_t>(count));
        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(reader);
    ProgramRun run = finishPiped(program);
    EXPECT_EQ(got.compare(0, 16, "PCB FILE 4\r\nFT\r\n"), 0);
    EXPECT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.status, 249);
    EXPECT_TRUE(endsWith(run.out, "\aWriting out.pcb error!\n")) << run.out;
}

}  // namespace
