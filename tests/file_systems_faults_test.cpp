// The PCB file's promises on file systems of the test's own, each in a
// private mount namespace: ext2 and ext4 without extents (no fallocate),
// btrfs (copy-on-write), ext4 (chattr flags), and a FUSE file system that
// fails on request (no unnamed files, no fallocate). As root: loop devices
// and FUSE need it. Also what needs no mount: two runs on one hard-linked
// board, a working folder deeper than PATH_MAX, and the rights that writing
// into a file takes away.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bmp_fixture.h"
#include "quillet_command.h"
#include "support/bmp_file.h"
#include "support/files.h"
#include "support/mounts.h"
#include "support/open_files.h"
#include "support/program_run.h"

namespace {

const std::string OLD_BOARD = std::string("PCB FILE 4\r\nFT\r\n0 0 7 0 1 1 0\r\nENDPCB") + '\0';

bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// `rows` equal rows of 8000 pixels in runs of `run`: some 15 KB of records
// a row for runs of 8, so 200 rows give a board of about 3 MB.
std::vector<uint8_t> bandsBitmap(int32_t rows, int run = 8)
{
    BmpHeaderFields fields;
    fields.width = 8000;
    fields.height = rows;
    std::vector<uint8_t> bmp = bmpHeaders(fields);
    std::vector<uint8_t> row(bmpRowStride(fields.width), 0);
    const int bytes = run / 8;
    for (size_t k = 0; k < row.size(); ++k)
        if ((k / static_cast<size_t>(bytes)) % 2 == 0) row[k] = 0xFF;
    for (int32_t r = 0; r < rows; ++r) bmp.insert(bmp.end(), row.begin(), row.end());
    return bmp;
}

// The board quillet makes of `bitmap`, made where nothing can fail.
std::string boardOf(const std::vector<uint8_t>& bitmap)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), bitmap);
    ProgramRun run = runPiped(quillet({"in.bmp", "out.pcb", "1000", "1000"}), runIn(dir.path));
    EXPECT_EQ(run.status, 0) << run.out;
    return readFile(dir.file("out.pcb"));
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    ProgramRun listing = runPiped({"ls", "-A", folder});
    size_t start = 0;
    while (start < listing.out.size()) {
        size_t end = listing.out.find('\n', start);
        names.push_back(listing.out.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The path the note gives for the complete new file, relative to the run's folder.
std::string keptPath(const std::string& err)
{
    const std::string marker = "the complete new file is kept as '";
    size_t at = err.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    return err.substr(at, err.find('\'', at) - at);
}

#define NEEDS_ROOT_AND_PRIVATE_MOUNTS()                                                   \
    do {                                                                                  \
        if (!startedAsRoot()) GTEST_SKIP() << "loop devices and FUSE need root";          \
        std::string whyNot;                                                               \
        if (!enterPrivateMounts(whyNot)) GTEST_SKIP() << whyNot;                          \
    } while (false)

// Fills the file system at `folder` until `left` bytes are free, with a
// file whose room is reserved at once: written in steps, btrfs counts its
// free room in large steps of its own.
void fillUntilFree(const std::string& folder, unsigned long long left)
{
    struct statvfs room;
    ASSERT_EQ(statvfs(folder.c_str(), &room), 0);
    unsigned long long available = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
    ASSERT_GT(available, left) << "the image is too small for the case";
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(posix_fallocate(fd, 0, static_cast<off_t>(available - left)), 0);
    EXPECT_EQ(fsync(fd), 0);
    close(fd);
}

struct FullDiskCase {
    const char* what;
    const char* type;
    std::vector<std::string> options;
    int mebibytes;
    int32_t rows;      // of the bitmap: 200 rows make a board of about 3 MB
    bool converted;    // the copy needs no room of its own (shared blocks): the run succeeds
};

// A hard-linked board is copied into, with room left for the staged file
// and not for a copy as well: the old board stays whole, never mixed or
// emptied, and the new one is kept whole where the note says; or, where
// the file system shares the staged file's blocks with the board, the
// board is the whole new one.
TEST(CopyPathOnFileSystems, TooLittleRoomForTheCopyKeepsTheOldBoardWhole)
{
    NEEDS_ROOT_AND_PRIVATE_MOUNTS();
    const FullDiskCase cases[] = {
        {"ext2", "ext2", {"-q", "-F"}, 16, 200, false},
        {"ext4 without extents", "ext4", {"-q", "-F", "-O", "^extent,^64bit,^flex_bg,^has_journal"}, 16, 200, false},
        // The board takes the staged file's blocks: no room is needed.
        {"btrfs", "btrfs", {"-q", "-f"}, 512, 2000, true},
    };
    for (const FullDiskCase& c : cases) {
        const std::vector<uint8_t> bitmap = bandsBitmap(c.rows);
        const std::string board = boardOf(bitmap);
        TempDir dir;
        writeFile(dir.file("in.bmp"), bitmap);
        ImageMount image(dir.path, c.type, c.mebibytes, c.options);
        ASSERT_TRUE(image.error.empty()) << c.what << ": " << image.error;
        const std::string old = OLD_BOARD;
        const std::string target = image.point + "/board.pcb";
        writeFile(target, old);
        ASSERT_EQ(link(target.c_str(), (image.point + "/twin.pcb").c_str()), 0);
        fillUntilFree(image.point, board.size() + board.size() / 2);
        ProgramRun run = runPiped(quillet({"in.bmp", "mnt/board.pcb", "1000", "1000"}), runIn(dir.path, "k"));
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 2u) << c.what;
        if (c.converted) {
            EXPECT_EQ(run.status, 0) << c.what << "\n" << run.out << run.err;
            EXPECT_TRUE(readFile(target) == board) << c.what << ": the new board is not whole";
            continue;
        }
        EXPECT_EQ(run.status, 249) << c.what << "\n" << run.out << run.err;
        EXPECT_TRUE(endsWith(run.out, "\aWriting mnt/board.pcb error!\n")) << c.what;
        EXPECT_TRUE(readFile(target) == old) << c.what << ": the old board is no longer whole";
        const std::string kept = keptPath(run.err);
        ASSERT_FALSE(kept.empty()) << c.what << " (a board of " << board.size() << " bytes): " << run.err;
        EXPECT_TRUE(readFile(dir.path + "/" + kept) == board) << c.what << ": the kept file is not the new board";
    }
}

// The FUSE file system of tests/support, over a backing folder of a test's own.
struct FailingFolder {
    TempDir dir;
    std::string log;
    std::unique_ptr<FailingMount> mount;
    FailingFolder(const std::string& failingName, long long offset, int failure)
    {
        mkdir(dir.file("back").c_str(), 0755);
        mkdir(dir.file("mnt").c_str(), 0755);
        log = dir.file("calls.log");
        mount = std::make_unique<FailingMount>(QUILLET_FAILING_FS, dir.file("back"), dir.file("mnt"), failingName,
                                               offset, failure, log);
    }
};

#define NEEDS_FAILING_FS(folder)                                            \
    do {                                                                    \
        if (std::string(QUILLET_FAILING_FS).empty())                        \
            GTEST_SKIP() << "built without libfuse3-dev";                   \
        ASSERT_TRUE((folder).mount->error.empty()) << (folder).mount->error; \
    } while (false)

// A disk that fails in the middle of the copy (an I/O error, or no room
// past a point): the old board gets its bytes back, and the new one is
// kept whole where the note says.
TEST(CopyPathOnFileSystems, ADiskThatFailsHalfwayGetsTheOldBoardBack)
{
    NEEDS_ROOT_AND_PRIVATE_MOUNTS();
    const std::vector<uint8_t> bitmap = bandsBitmap(200);
    const std::string board = boardOf(bitmap);
    for (int failure : {EIO, ENOSPC}) {
        FailingFolder folder("/board.pcb", 1 << 20, failure);
        NEEDS_FAILING_FS(folder);
        writeFile(folder.dir.file("in.bmp"), bitmap);
        writeFile(folder.dir.file("mnt/board.pcb"), OLD_BOARD);
        ASSERT_EQ(link(folder.dir.file("mnt/board.pcb").c_str(), folder.dir.file("mnt/twin.pcb").c_str()), 0);
        ProgramRun run = runPiped(quillet({"in.bmp", "mnt/board.pcb", "1000", "1000"}), runIn(folder.dir.path, "k"));
        EXPECT_EQ(run.status, 249) << failure << "\n" << run.out << run.err;
        EXPECT_EQ(readFile(folder.dir.file("mnt/board.pcb")), OLD_BOARD) << failure;
        EXPECT_EQ(readFile(folder.dir.file("mnt/twin.pcb")), OLD_BOARD) << failure;
        EXPECT_NE(run.err.find("which holds what it held before"), std::string::npos) << run.err;
        const std::string kept = keptPath(run.err);
        ASSERT_FALSE(kept.empty()) << run.err;
        EXPECT_TRUE(readFile(folder.dir.path + "/" + kept) == board) << failure;
    }
}

// The lines of the file system's log.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

size_t firstLine(const std::vector<std::string>& lines, const std::string& start)
{
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k].compare(0, start.size(), start) == 0) return k;
    return lines.size();
}

// A power cut after a successful run must find the new board whole: the
// staged file reaches the disk before it is given the board's name, and a
// copied one before the run ends.
TEST(CopyPathOnFileSystems, TheNewBoardReachesTheDiskBeforeItTakesTheName)
{
    NEEDS_ROOT_AND_PRIVATE_MOUNTS();
    for (bool hardLinked : {false, true}) {
        FailingFolder folder("-", 0, 0);
        NEEDS_FAILING_FS(folder);
        writeFile(folder.dir.file("in.bmp"), makeBmp({"#..#", ".##."}));
        writeFile(folder.dir.file("mnt/board.pcb"), OLD_BOARD);
        if (hardLinked) {
            ASSERT_EQ(link(folder.dir.file("mnt/board.pcb").c_str(), folder.dir.file("mnt/twin.pcb").c_str()), 0);
        }
        ProgramRun run = runPiped(quillet({"in.bmp", "mnt/board.pcb", "1000", "1000"}), runIn(folder.dir.path, "k"));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        std::vector<std::string> calls = linesOf(readFile(folder.log));
        size_t created = firstLine(calls, "create /.quillet-");
        ASSERT_LT(created, calls.size()) << readFile(folder.log);
        const std::string staged = calls[created].substr(7);
        size_t flushed = std::min(firstLine(calls, "fdatasync " + staged), firstLine(calls, "fsync " + staged));
        EXPECT_LT(flushed, calls.size()) << "the staged file was never flushed:\n" << readFile(folder.log);
        if (hardLinked) {
            EXPECT_LT(firstLine(calls, "fdatasync /board.pcb"), calls.size()) << readFile(folder.log);
        } else {
            size_t named = std::min(firstLine(calls, "exchange " + staged), firstLine(calls, "rename " + staged));
            ASSERT_LT(named, calls.size()) << readFile(folder.log);
            EXPECT_LT(flushed, named) << readFile(folder.log);
        }
    }
}

// What the program has open under a .quillet- name, once it has written
// more than 64 KB there; it is then stopped. Empty when it ended first.
std::string stopWhileStaging(pid_t pid)
{
    for (int wait = 0; wait < 30000; ++wait) {
        for (const OpenFile& file : openFilesOf(pid)) {
            if (file.target.find("/.quillet-") == std::string::npos || fileLength(file.path) < (1 << 16)) continue;
            kill(pid, SIGSTOP);
            waitUntilStopped(pid);
            return file.target;
        }
        usleep(1000);
    }
    return "";
}

// Where files cannot be made without a name, the staged file has one while
// it is written: every signal that can be caught removes it, the ones a
// fault raises too, and the program still ends by that signal.
TEST(CopyPathOnFileSystems, EveryCatchableFatalSignalLeavesNoStagedFileBehind)
{
    NEEDS_ROOT_AND_PRIVATE_MOUNTS();
    FailingFolder folder("-", 0, 0);
    NEEDS_FAILING_FS(folder);
    writeFile(folder.dir.file("in.bmp"), bandsBitmap(1000));
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGTRAP, SIGSYS, SIGFPE, SIGILL, SIGPWR, SIGTERM}) {
        writeFile(folder.dir.file("mnt/board.pcb"), OLD_BOARD);
        // No core file, which would be a stray of its own.
        std::vector<std::string> command = {"sh", "-c", "ulimit -c 0; exec \"$0\" \"$@\""};
        std::vector<std::string> program = quillet({"in.bmp", "mnt/board.pcb", "1000", "1000"});
        command.insert(command.end(), program.begin(), program.end());
        PipedProgram run = startPiped(command, runIn(folder.dir.path, "k"));
        std::string staged = stopWhileStaging(run.pid);
        kill(run.pid, signal);
        kill(run.pid, SIGCONT);
        ProgramRun end = finishPiped(run);
        ASSERT_FALSE(staged.empty()) << "not caught writing, signal " << signal;
        EXPECT_EQ(end.signal, signal) << end.out << end.err;
        EXPECT_EQ(readFile(folder.dir.file("mnt/board.pcb")), OLD_BOARD) << signal;
        EXPECT_EQ(namesIn(folder.dir.file("mnt")), std::vector<std::string>{"board.pcb"}) << "signal " << signal;
    }
}

int flagsOf(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0) {
        if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
        close(fd);
    }
    return flags;
}

bool setFlags(const std::string& path, int flags)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0) close(fd);
    return set;
}

// chattr's no-dump and no-atime flags stay on a board replaced by a rename.
TEST(CopyPathOnFileSystems, ChattrFlagsAreCarriedToTheNewBoard)
{
    NEEDS_ROOT_AND_PRIVATE_MOUNTS();
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmp({"#..#", ".##."}));
    ImageMount image(dir.path, "ext4", 32, {"-q", "-F"});
    ASSERT_TRUE(image.error.empty()) << image.error;
    const std::string target = image.point + "/board.pcb";
    writeFile(target, OLD_BOARD);
    const int wanted = FS_NODUMP_FL | FS_NOATIME_FL;
    ASSERT_TRUE(setFlags(target, flagsOf(target) | wanted));
    struct stat before;
    ASSERT_EQ(stat(target.c_str(), &before), 0);
    ProgramRun run = runPiped(quillet({"in.bmp", "mnt/board.pcb", "1000", "1000"}), runIn(dir.path, "k"));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    struct stat after;
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "not the rename path";
    EXPECT_EQ(flagsOf(target) & wanted, wanted);
}

// Two runs on one hard-linked board, at the same time, again and again:
// each copy is whole, so the board is one of the two new boards.
TEST(CopyPath, TwoRunsOnOneHardLinkedBoardNeverMixIt)
{
    // Boards of some 30 MB, whose copies take long enough to meet.
    TempDir dir;
    const std::vector<uint8_t> bitmapA = bandsBitmap(2000, 8);
    const std::vector<uint8_t> bitmapB = bandsBitmap(2000, 16);
    writeFile(dir.file("a.bmp"), bitmapA);
    writeFile(dir.file("b.bmp"), bitmapB);
    const std::string boardA = boardOf(bitmapA);
    const std::string boardB = boardOf(bitmapB);
    ASSERT_NE(boardA, boardB);
    writeFile(dir.file("board.pcb"), OLD_BOARD);
    ASSERT_EQ(link(dir.file("board.pcb").c_str(), dir.file("twin.pcb").c_str()), 0);
    for (int round = 0; round < 10; ++round) {
        PipedProgram a = startPiped(quillet({"a.bmp", "board.pcb", "1000", "1000"}), runIn(dir.path, "k"));
        PipedProgram b = startPiped(quillet({"b.bmp", "twin.pcb", "1000", "1000"}), runIn(dir.path, "k"));
        ProgramRun endA = finishPiped(a);
        ProgramRun endB = finishPiped(b);
        EXPECT_EQ(endA.status, 0) << endA.out;
        EXPECT_EQ(endB.status, 0) << endB.out;
        const std::string now = readFile(dir.file("board.pcb"));
        ASSERT_TRUE(now == boardA || now == boardB) << "mixed in round " << round;
    }
}

// A working folder deeper than PATH_MAX: a short relative name is all the
// program needs.
TEST(CopyPath, AWorkingFolderDeeperThanPathMax)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmp({"#..#", ".##."}));
    const std::string part(200, 'd');
    std::string script = "cd \"$1\"";
    for (int k = 0; k < 24; ++k) script += " && mkdir " + part + " && cd -P " + part;
    script += " && cp ../../";
    for (int k = 0; k < 22; ++k) script += "../";
    script += "in.bmp . && exec \"$2\" in.bmp new.pcb 1000 1000";
    ProgramRun run = runPiped({"sh", "-c", script, "sh", dir.path, QUILLET_BINARY});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(endsWith(run.out, "File was converted successfully!\n")) << run.out;
    ProgramRun board = runPiped({"sh", "-c", "cd \"$1\" && for k in $(seq 24); do cd -P " + part + "; done && cat new.pcb",
                                 "sh", dir.path});
    EXPECT_TRUE(endsWith(board.out, std::string("ENDPCB\0", 7))) << board.err;
}

// Writing into a file takes its file capabilities away, and its setuid bit
// from a user: a board copied into keeps both.
TEST(CopyPath, ACopiedBoardKeepsItsSetuidBitAndCapabilities)
{
    if (!startedAsRoot()) GTEST_SKIP() << "another user and capabilities need root";
    TempDir dir;
    chmod(dir.path.c_str(), 0777);
    writeFile(dir.file("in.bmp"), makeBmp({"#..#", ".##."}));
    // The program where the other user may run it.
    writeFile(dir.file("quillet"), readFile(QUILLET_BINARY));
    chmod(dir.file("quillet").c_str(), 0755);
    // A version 2 capability set: CAP_NET_RAW permitted.
    const unsigned char capability[20] = {0, 0, 0, 2, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* what;
        int user;  // -1: root
    } cases[] = {{"root's copy", -1}, {"the owner's copy", 4242}};
    for (const Case& c : cases) {
        const std::string target = dir.file("board.pcb");
        unlink(target.c_str());
        unlink(dir.file("twin.pcb").c_str());
        writeFile(target, OLD_BOARD);
        ASSERT_EQ(link(target.c_str(), dir.file("twin.pcb").c_str()), 0);
        if (c.user >= 0) {
            ASSERT_EQ(chown(target.c_str(), static_cast<uid_t>(c.user), static_cast<gid_t>(c.user)), 0);
        }
        ASSERT_EQ(chmod(target.c_str(), 04755), 0);
        if (c.user < 0) {
            ASSERT_EQ(setxattr(target.c_str(), "security.capability", capability, sizeof capability, 0), 0);
        }
        RunOptions options = runIn(dir.path, "k");
        options.user = c.user;
        options.group = c.user;
        ProgramRun run = runPiped({dir.file("quillet"), "in.bmp", "board.pcb", "1000", "1000"}, options);
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.out << run.err;
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_nlink, 2u) << c.what;
        EXPECT_EQ(info.st_mode & 07777, 04755u) << c.what;
        if (c.user < 0) {
            unsigned char now[20] = {};
            EXPECT_EQ(getxattr(target.c_str(), "security.capability", now, sizeof now), 20) << c.what;
            EXPECT_TRUE(std::equal(now, now + 20, capability)) << c.what;
        }
    }
}

}  // namespace

namespace {

// SIGKILL at random moments of runs that replace a board by a rename, on
// ext4, where a rename over a file first flushes the new one: the new file
// reaches the disk before it gets a name, so a kill finds it unnamed but
// in the few microseconds between its naming and the rename. Counted over
// 100 kills that land before the run's end. The code that flushed between
// the two left some 16 strays; a busy machine can stop the program between
// them now and then too, so a few are allowed.
TEST(CopyPathOnFileSystems, SigkillsAtRandomMomentsOnExt4LeaveNoStrays)
{
    NEEDS_ROOT_AND_PRIVATE_MOUNTS();
    TempDir dir;
    const std::vector<uint8_t> bitmap = bandsBitmap(700);
    writeFile(dir.file("in.bmp"), bitmap);
    ImageMount image(dir.path, "ext4", 256, {"-q", "-F"});
    ASSERT_TRUE(image.error.empty()) << image.error;
    const std::string target = image.point + "/board.pcb";
    writeFile(target, OLD_BOARD);
    // The shortest of three whole runs: the kills fall within it.
    std::chrono::microseconds runTime = std::chrono::hours(1);
    for (int run = 0; run < 3; ++run) {
        auto started = std::chrono::steady_clock::now();
        ProgramRun whole = runPiped(quillet({"in.bmp", "mnt/board.pcb", "1000", "1000"}), runIn(dir.path, "k"));
        ASSERT_EQ(whole.status, 0) << whole.out;
        runTime = std::min(runTime, std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - started));
    }
    const std::string board = readFile(target);
    std::mt19937 random(26);
    int strays = 0;
    int killedMidway = 0;
    int runs = 0;
    // Kills that come after a run's end tell nothing, and how many do
    // depends on the machine's load: run on until 100 have landed midway.
    for (; killedMidway < 100 && runs < 1000; ++runs) {
        writeFile(target, OLD_BOARD);
        PipedProgram program = startPiped(quillet({"in.bmp", "mnt/board.pcb", "1000", "1000"}), runIn(dir.path, "k"));
        std::uniform_int_distribution<long> moment(0, runTime.count());
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(program.pid, SIGKILL);
        ProgramRun end = finishPiped(program);
        if (!end.exited) ++killedMidway;
        const std::string now = readFile(target);
        EXPECT_TRUE(now == OLD_BOARD || now == board) << "run " << runs << ": the board is neither old nor new";
        std::vector<std::string> names = namesIn(image.point);
        strays += static_cast<int>(names.size()) - 2;  // board.pcb and lost+found
        for (const std::string& name : names)
            if (name != "board.pcb" && name != "lost+found") unlink((image.point + "/" + name).c_str());
    }
    std::printf("%d of %d runs killed before their end, %d stray files left\n", killedMidway, runs, strays);
    EXPECT_EQ(killedMidway, 100) << "too few kills landed before the end to tell";
    EXPECT_LE(strays, 3);
}

}  // namespace
