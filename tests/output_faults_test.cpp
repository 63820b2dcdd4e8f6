// Faults around the files, seen as a user sees them: the built program run
// on a full disk, on files and folders it cannot use, on a FIFO, and stopped
// by a signal halfway through writing.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bmp_fixture.h"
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
    std::string message;  // the end of standard output
    int status;
};

TEST(OutputFaults, FilesThatCannotBeUsed)
{
    const RefusalCase cases[] = {
        {"full disk", {"in.bmp", "/dev/full"}, "k", false, "\aWriting /dev/full error!\n", 249},
        {"read-only PCB file", {"in.bmp", "readonly.pcb"}, "k", true,
         "\aCreating readonly.pcb error!\n", 2},
        {"PCB name is a directory", {"in.bmp", "folder.pcb"}, "k", false,
         "\aCreating folder.pcb error!\n", 2},
        {"PCB in a missing folder", {"in.bmp", "missing/out.pcb"}, "", false,
         "\aCreating missing/out.pcb error!\n", 2},
        {"bitmap is a directory", {"folder.bmp", "out.pcb"}, "", false,
         "\aOpen folder.bmp error!\n", 2},
        {"unreadable bitmap", {"unreadable.bmp", "out.pcb"}, "", true,
         "\aOpen unreadable.bmp error!\n", 2},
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
        RunOptions options = runIn(dir.path, c.keys);
        options.withoutOverride = c.withoutOverride;
        ProgramRun run = runPiped(quillet(args), options);
        EXPECT_TRUE(run.exited) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what;
        EXPECT_TRUE(endsWith(run.out, c.message)) << c.what << ":\n" << run.out;
        // Only the full disk gets as far as the conversion.
        EXPECT_EQ(run.out.find("File Length") != std::string::npos, c.status == 249) << c.what;
        EXPECT_EQ(readFile(dir.file("readonly.pcb")), "keep") << c.what;
        EXPECT_EQ(fileLength(dir.file("out.pcb")), -1) << c.what;  // never created
        EXPECT_EQ(fileLength(dir.file("missing")), -1) << c.what;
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
    for (const char* pcbName : {"in.bmp", "link.pcb", "hard.pcb", "./in.bmp"}) {
        TempDir dir;
        std::vector<uint8_t> bmp = makeBmp(SMALL_PICTURE);
        writeFile(dir.file("in.bmp"), bmp);
        ASSERT_EQ(symlink("in.bmp", dir.file("link.pcb").c_str()), 0);
        ASSERT_EQ(link(dir.file("in.bmp").c_str(), dir.file("hard.pcb").c_str()), 0);
        ProgramRun run = runPiped(quillet({"in.bmp", pcbName, "1000", "1000"}),
                                  runIn(dir.path, "k"));
        EXPECT_EQ(run.status, 2) << pcbName;
        EXPECT_TRUE(endsWith(run.out, std::string("-------\n\aPCB file '") + pcbName +
                                          "' is the bitmap itself!\n"))
            << run.out;
        EXPECT_EQ(readFile(dir.file("in.bmp")), std::string(bmp.begin(), bmp.end())) << pcbName;
    }
}

// Waits until the program has started the PCB file, then holds it still.
// Returns false when the conversion ended before it could be caught.
bool stopWhileWriting(const PipedProgram& program, const std::string& pcbPath)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fileLength(pcbPath) <= 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kill(program.pid, SIGSTOP);
    std::string pcb = readFile(pcbPath);
    return pcb.compare(0, 12, "PCB FILE 4\r\n") == 0 && !endsWith(pcb, std::string("ENDPCB\0", 7));
}

TEST(OutputFaults, SignalWhileWritingEmptiesTheFileAndEndsTheProgramAsTheSignalWould)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), longConversionBitmap());
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        PipedProgram program = startPiped(quillet({"in.bmp", "out.pcb", "1000", "1000"}),
                                           runIn(dir.path));
        bool caught = stopWhileWriting(program, dir.file("out.pcb"));
        kill(program.pid, signal);
        kill(program.pid, SIGCONT);
        ProgramRun run = finishPiped(program);
        ASSERT_TRUE(caught) << "the conversion was not caught halfway";
        EXPECT_FALSE(run.exited) << "exit status " << run.status;
        EXPECT_EQ(run.signal, signal);
        EXPECT_EQ(fileLength(dir.file("out.pcb")), 0) << "signal " << signal;
        unlink(dir.file("out.pcb").c_str());
    }
}

}  // namespace
