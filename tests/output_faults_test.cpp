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
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bmp_fixture.h"
#include "cli_transcript.h"
#include "quillet_command.h"
#include "support/bmp_file.h"
#include "support/files.h"
#include "support/mounts.h"
#include "support/open_files.h"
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

const std::string LONGEST_NAME = std::string(251, 'b') + ".pcb";  // 255 bytes, the most a name may have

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

TEST(PcbFileKept, SuccessReplacesTheFileWholeWithItsPermissionsThroughALinkAndForEveryHardLink)
{
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
    ASSERT_EQ(mkdir(dir.file("boards").c_str(), 0755), 0);
    writeFile(dir.file("boards/real.pcb"), OLD_BOARD);
    chmod(dir.file("boards/real.pcb").c_str(), 0604);
    ASSERT_EQ(symlink("boards/real.pcb", dir.file("link.pcb").c_str()), 0);
    // A second hard link is the same file: it gets the new content too, and
    // stays a link.
    ASSERT_EQ(link(dir.file("boards/real.pcb").c_str(), dir.file("twin.pcb").c_str()), 0);
    for (const char* name : {"new.pcb", "boards/real.pcb", "link.pcb"}) {
        ProgramRun run = runPiped(quillet({"in.bmp", name, "1000", "1000", "4"}), runIn(dir.path, "k"));
        EXPECT_EQ(run.status, 0) << name << ":\n" << run.out;
        EXPECT_EQ(readFile(dir.file(name)), SMALL_PICTURE_PCB) << name;
    }
    EXPECT_EQ(readFile(dir.file("twin.pcb")), SMALL_PICTURE_PCB);
    struct stat info;
    ASSERT_EQ(lstat(dir.file("link.pcb").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced instead of its target";
    ASSERT_EQ(stat(dir.file("boards/real.pcb").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(info.st_nlink, 2u);
    EXPECT_EQ(strayNames(dir.path, {"in.bmp", "new.pcb", "boards", "link.pcb", "twin.pcb"}), std::vector<std::string>{});
    EXPECT_EQ(strayNames(dir.file("boards"), {"real.pcb"}), std::vector<std::string>{});
}

// The file the program writes the new content into before it takes the
// PCB name's place: open, with no name (or, where the file system has no
// unnamed files, a .quillet- name).
std::string stagedFileOf(pid_t pid)
{
    for (const OpenFile& file : openFilesOf(pid))
        if (endsWith(file.target, " (deleted)") || file.target.find("/.quillet-") != std::string::npos)
            return file.path;
    return "";
}

// Waits until the program is writing, holds it still and returns what it
// has written so far; empty when it ended before it could be caught.
std::string stopWhileWriting(const PipedProgram& program, long long from = 1 << 16)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        std::string staged = stagedFileOf(program.pid);
        if (!staged.empty() && fileLength(staged) > from) {
            kill(program.pid, SIGSTOP);
            waitUntilStopped(program.pid);
            return readFile(staged);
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
        // A name of 255 bytes leaves no room for a temporary name made from it.
        for (const std::string& name : {std::string("keep.pcb"), std::string("new.pcb"), LONGEST_NAME}) {
            const bool existing = name != "new.pcb";
            if (existing) writeFile(dir.file(name), OLD_BOARD);
            PipedProgram program =
                startPiped(quillet({"in.bmp", name, "1000", "1000"}), runIn(dir.path, "k"));
            std::string partial = stopWhileWriting(program);
            kill(program.pid, signal);
            kill(program.pid, SIGCONT);
            ProgramRun run = finishPiped(program);
            ASSERT_EQ(partial.compare(0, 12, "PCB FILE 4\r\n"), 0) << "not caught writing, signal " << signal;
            EXPECT_FALSE(endsWith(partial, std::string("ENDPCB\0", 7)));
            EXPECT_FALSE(run.exited) << "exit status " << run.status;
            EXPECT_EQ(run.signal, signal);
            EXPECT_EQ(readFile(dir.file(name)), existing ? OLD_BOARD : "") << "signal " << signal;
            // Not even SIGKILL leaves a stray: the staged file has no name.
            EXPECT_EQ(strayNames(dir.path, {"in.bmp", name}), std::vector<std::string>{}) << "signal " << signal;
            unlink(dir.file(name).c_str());
        }
    }
}

// In a folder that takes no new files the new content is staged in the
// temporary folder and copied over the old file only once complete: every
// failure keeps the old file, success gives the whole new one.
TEST(PcbFileKept, AFolderThatTakesNoNewFilesGetsOnlyACompleteFileCopiedOverTheOld)
{
    TempDir dir;
    TempDir temporary;
    writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
    writeFile(dir.file("bad.bmp"), spoiled(makeBmp(SMALL_PICTURE), 0, 0x4142, 2));
    writeFile(dir.file("long.bmp"), longConversionBitmap());
    writeFile(dir.file("keep.pcb"), OLD_BOARD);
    chmod(dir.file("keep.pcb").c_str(), 0620);
    chmod(dir.path.c_str(), 0555);
    RunOptions options = runIn(dir.path);
    options.withoutOverride = true;
    options.input = "k";
    options.environment = {"TMPDIR=" + temporary.path};
    ProgramRun bad = runPiped(quillet({"bad.bmp", "keep.pcb", "1000", "1000"}), options);
    EXPECT_EQ(bad.status, 255);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), OLD_BOARD);

    options.fileSizeLimit = 3 << 20;
    ProgramRun limited = runPiped(quillet({"long.bmp", "keep.pcb", "1000", "1000"}), options);
    EXPECT_EQ(limited.status, 249);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), OLD_BOARD);

    options.fileSizeLimit = -1;
    options.environment = {"TMPDIR=" + temporary.file("missing")};
    ProgramRun nowhere = runPiped(quillet({"in.bmp", "keep.pcb", "1000", "1000", "4"}), options);
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_TRUE(endsWith(nowhere.out, "\aCreating keep.pcb error!\n")) << nowhere.out;
    EXPECT_EQ(readFile(dir.file("keep.pcb")), OLD_BOARD);

    options.environment = {"TMPDIR=" + temporary.path};
    ProgramRun good = runPiped(quillet({"in.bmp", "keep.pcb", "1000", "1000", "4"}), options);
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(readFile(dir.file("keep.pcb")), SMALL_PICTURE_PCB);
    struct stat info;
    ASSERT_EQ(stat(dir.file("keep.pcb").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0620u);
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(strayNames(dir.path, {"in.bmp", "bad.bmp", "long.bmp", "keep.pcb"}), std::vector<std::string>{});
    EXPECT_EQ(strayNames(temporary.path, {}), std::vector<std::string>{});
}


// Users of the tests that run the program as someone else (from root):
// the writer, another user, and a group they may share.
constexpr int WRITER = 4244;
constexpr int OTHER_USER = 4245;
constexpr int SHARED_GROUP = 4300;
constexpr int ME = -1;  // the runner's own user or group

// The built program where any user may run it: a second user may not
// reach the build tree.
std::string programFor(const TempDir& dir)
{
    const std::string copy = dir.file("quillet");
    writeFile(copy, readFile(QUILLET_BINARY));
    chmod(copy.c_str(), 0755);
    return copy;
}

// A tool of the acl and attr packages, run on a test file; its output.
std::string runTool(const std::vector<std::string>& command)
{
    ProgramRun run = runPiped(command);
    EXPECT_TRUE(run.exited && run.status == 0) << command[0] << " failed (packages acl and attr): " << run.err;
    return run.out;
}

std::string aclOf(const std::string& path)
{
    return runTool({"getfacl", "--numeric", "--omit-header", "--absolute-names", path});
}

struct Rights {
    uid_t owner;
    gid_t group;
    mode_t mode;
    ino_t inode;
};

Rights rightsOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_uid, info.st_gid, info.st_mode & 07777, info.st_ino};
}


// "板" is three bytes in UTF-8: 83 of them and ".pcb" make 253 bytes.
std::string cjkName()
{
    std::string name;
    for (int k = 0; k < 83; ++k) name += "\xE6\x9D\xBF";
    return name + ".pcb";
}

struct PlaceCase {
    const char* what;
    std::string name;  // the PCB file, in the folder "boards"
    int fileOwner, fileGroup;  // ME, or a user and group of the second-user cases
    mode_t fileMode;
    int folderOwner, folderGroup;
    mode_t folderMode;
    int user, group;  // who runs the program: ME for the runner itself (root in CI)
    std::vector<int> groups;
    bool onWorkTree;          // attributes that a tmpfs may not hold
    std::string acl;          // setfacl -m on the file, "" for none
    std::string attribute;    // name=value set on the file, "" for none
    std::string folderAcl;    // setfacl -d -m on the folder, once the file is there
    bool renamed;             // a new file in its place, not the old one rewritten
    std::string expectedAcl;  // getfacl afterwards, "" not looked at
};

std::vector<PlaceCase> placeCases()
{
    const std::string plainAcl = "user::rw-\ngroup::r--\nother::---\n\n";
    return {
        {"a name of 255 bytes", LONGEST_NAME, ME, ME, 0640, ME, ME, 0755, ME, ME, {}, false, "", "", "", true, ""},
        {"a name of 83 CJK characters", cjkName(), ME, ME, 0640, ME, ME, 0755, ME, ME, {}, false, "", "", "", true, ""},
        // The owner cannot be given back: the old file is rewritten.
        {"another user's file in a sticky folder", "keep.pcb", OTHER_USER, OTHER_USER, 0666, ME, ME, 01777,
         WRITER, WRITER, {}, false, "", "", "", false, ""},
        {"a group's file of another user", "keep.pcb", OTHER_USER, SHARED_GROUP, 0664, ME, SHARED_GROUP, 02775,
         WRITER, WRITER, {SHARED_GROUP}, false, "", "", "", false, ""},
        // Its group the writer may give: renamed, group and mode kept.
        {"the writer's file of another of its groups", "keep.pcb", WRITER, SHARED_GROUP, 0640, ME, SHARED_GROUP,
         0775, WRITER, WRITER, {SHARED_GROUP}, false, "", "", "", true, ""},
        {"a folder the writer may not write to", "keep.pcb", WRITER, WRITER, 0644, ME, ME, 0755, WRITER, WRITER,
         {}, false, "", "", "", false, ""},
        {"an attribute only root may set", "keep.pcb", WRITER, WRITER, 0644, WRITER, WRITER, 0755, WRITER,
         WRITER, {}, false, "", "security.quillet=kept", "", false, ""},
        // The mask stays rw- while the group itself may only read.
        {"an ACL and a user attribute", "keep.pcb", ME, ME, 0640, ME, ME, 0755, ME, ME, {}, true,
         "u:" + std::to_string(WRITER) + ":rw", "user.origin=board", "", true,
         "user::rw-\nuser:" + std::to_string(WRITER) + ":rw-\ngroup::r--\nmask::rw-\nother::---\n\n"},
        // The new file must not keep what it inherits from its folder.
        {"a folder's default ACL that the file lacks", "keep.pcb", ME, ME, 0640, ME, ME, 0755, ME, ME, {}, true, "",
         "", "u:" + std::to_string(OTHER_USER) + ":rw", true, plainAcl},
    };
}

std::string attributeOf(const std::string& path, const std::string& attribute)
{
    const std::string name = attribute.substr(0, attribute.find('='));
    return name + "=" + runTool({"getfattr", "--absolute-names", "--only-values", "-n", name, path});
}

uid_t userOf(int user) { return user == ME ? geteuid() : static_cast<uid_t>(user); }
gid_t groupOf(int group) { return group == ME ? getegid() : static_cast<gid_t>(group); }

void preparePlace(const TempDir& dir, const PlaceCase& c)
{
    const std::string folder = dir.file("boards");
    const std::string file = folder + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeFile(file, OLD_BOARD);
    ASSERT_EQ(chown(file.c_str(), userOf(c.fileOwner), groupOf(c.fileGroup)), 0);
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    if (!c.acl.empty()) runTool({"setfacl", "-m", c.acl, file});
    if (!c.attribute.empty()) {
        size_t equals = c.attribute.find('=');
        runTool({"setfattr", "-n", c.attribute.substr(0, equals), "-v", c.attribute.substr(equals + 1), file});
    }
    if (!c.folderAcl.empty()) runTool({"setfacl", "-d", "-m", c.folderAcl, folder});
    ASSERT_EQ(chown(folder.c_str(), userOf(c.folderOwner), groupOf(c.folderGroup)), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
}

// Wherever the PCB file lies and whoever owns it, a complete run gives the
// name the whole new file with the rights it had: the same owner, group,
// mode, ACL and attributes, for the same people.
TEST(PcbFileKept, TheNewFileHasTheOldOnesRightsWhereverItLies)
{
    std::vector<std::string> skipped;
    for (const PlaceCase& c : placeCases()) {
        if (c.user >= 0 && !startedAsRoot()) {
            skipped.push_back(c.what);
            continue;
        }
        std::unique_ptr<TempDir> dir =
            c.onWorkTree ? std::make_unique<TempDir>(QUILLET_SCRATCH_DIR) : std::make_unique<TempDir>();
        preparePlace(*dir, c);
        if (HasFatalFailure()) return;
        writeFile(dir->file("in.bmp"), makeBmp(SMALL_PICTURE));
        const std::string file = dir->file("boards/" + c.name);
        const Rights before = rightsOf(file);
        const std::string aclBefore = c.expectedAcl.empty() ? "" : aclOf(file);
        RunOptions options = runIn(dir->file("boards"), "k");
        options.user = c.user;
        options.group = c.group;
        options.groups = c.groups;
        const std::string program = programFor(*dir);
        // A failed run first: the old file, untouched.
        writeFile(dir->file("bad.bmp"), spoiled(makeBmp(SMALL_PICTURE), 0, 0x4142, 2));
        ProgramRun failed = runPiped({program, "../bad.bmp", c.name, "1000", "1000", "4"}, options);
        EXPECT_EQ(failed.status, 255) << c.what << ":\n" << failed.out << failed.err;
        EXPECT_EQ(readFile(file), OLD_BOARD) << c.what;
        EXPECT_EQ(rightsOf(file).inode, before.inode) << c.what;
        EXPECT_EQ(rightsOf(file).mode, before.mode) << c.what;
        ProgramRun run = runPiped({program, "../in.bmp", c.name, "1000", "1000", "4"}, options);
        EXPECT_EQ(run.status, 0) << c.what << ":\n" << run.out << run.err;
        EXPECT_EQ(readFile(file), SMALL_PICTURE_PCB) << c.what;
        const Rights after = rightsOf(file);
        EXPECT_EQ(after.owner, before.owner) << c.what;
        EXPECT_EQ(after.group, before.group) << c.what;
        EXPECT_EQ(after.mode, before.mode) << c.what;
        EXPECT_EQ(after.inode != before.inode, c.renamed) << c.what;
        if (!c.expectedAcl.empty()) {
            EXPECT_EQ(aclBefore, c.expectedAcl) << c.what << ": the case was not set up";
            EXPECT_EQ(aclOf(file), c.expectedAcl) << c.what;
        }
        if (!c.attribute.empty()) {
            EXPECT_EQ(attributeOf(file, c.attribute), c.attribute) << c.what;
        }
        EXPECT_EQ(strayNames(dir->file("boards"), {c.name}), std::vector<std::string>{}) << c.what;
    }
    if (!skipped.empty()) GTEST_SKIP() << "not root, so no second user for " << skipped.size() << " cases";
}


// Where the file system has no free inode, the staged file cannot be made:
// that is said with its reason, and the old file stays. A single file
// mounted over another (as containers mount them) cannot be renamed over:
// it gets the complete file copied into it.
TEST(PcbFileKept, MountedPlacesKeepTheOldFileOrGetTheWholeNewOne)
{
    std::string whyNot;
    if (!enterPrivateMounts(whyNot)) GTEST_SKIP() << whyNot;
    TempDir dir;
    writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
    {
        ASSERT_EQ(mkdir(dir.file("full").c_str(), 0755), 0);
        // One inode for the folder, one for the board.
        TestMount full("quillet", dir.file("full"), "tmpfs", 0, "size=1m,nr_inodes=2,mode=0755");
        ASSERT_FALSE(full.point.empty()) << full.error;
        writeFile(dir.file("full/keep.pcb"), OLD_BOARD);
        ProgramRun run = runPiped(quillet({"../in.bmp", "keep.pcb", "1000", "1000", "4"}), runIn(dir.file("full"), "k"));
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(endsWith(run.out, "\aCreating keep.pcb error!\n")) << run.out;
        EXPECT_EQ(run.err, "Note: 'keep.pcb' could not be created: No space left on device; make room on the"
                           " disk, or write it to another one.\n");
        EXPECT_EQ(readFile(dir.file("full/keep.pcb")), OLD_BOARD);
        EXPECT_EQ(strayNames(dir.file("full"), {"keep.pcb"}), std::vector<std::string>{});
    }
    writeFile(dir.file("source.pcb"), OLD_BOARD);
    chmod(dir.file("source.pcb").c_str(), 0640);
    ASSERT_EQ(mkdir(dir.file("boards").c_str(), 0755), 0);
    writeFile(dir.file("boards/keep.pcb"), "under the mount");
    {
        TestMount bound(dir.file("source.pcb"), dir.file("boards/keep.pcb"), nullptr, MS_BIND, "");
        ASSERT_FALSE(bound.point.empty()) << bound.error;
        ProgramRun run = runPiped(quillet({"../in.bmp", "keep.pcb", "1000", "1000", "4"}), runIn(dir.file("boards"), "k"));
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(readFile(dir.file("boards/keep.pcb")), SMALL_PICTURE_PCB);
        EXPECT_EQ(strayNames(dir.file("boards"), {"keep.pcb"}), std::vector<std::string>{});
    }
    EXPECT_EQ(readFile(dir.file("source.pcb")), SMALL_PICTURE_PCB);
    EXPECT_EQ(rightsOf(dir.file("source.pcb")).mode, 0640u);
    EXPECT_EQ(readFile(dir.file("boards/keep.pcb")), "under the mount");
}

// /dev/stdout, /dev/stderr, or the very file that standard output goes to,
// as the PCB name: the board follows the console text in order, byte for
// byte as a pipe would carry it, and nothing overwrites it.
TEST(PcbFileKept, StandardStreamsSentToAFileGetTheBytesInOrder)
{
    struct StreamCase {
        const char* pcbName;
        bool standardError;  // the file is the one standard error goes to
        const char* pipedName;  // the same run through pipes
    };
    const StreamCase cases[] = {
        {"/dev/stdout", false, "/dev/stdout"},
        {"/dev/stderr", true, "/dev/stderr"},
        {"out.pcb", false, "/dev/stdout"},
    };
    for (const StreamCase& c : cases) {
        TempDir dir;
        writeFile(dir.file("in.bmp"), makeBmp(SMALL_PICTURE));
        // Layer 1 at 1000 dpi: notes on standard error follow the board.
        ProgramRun piped = runPiped(quillet({"in.bmp", c.pipedName, "1000", "1000", "4"}), runIn(dir.path, "k"));
        std::string expected = c.standardError ? piped.err : piped.out;
        ASSERT_NE(expected.find(SMALL_PICTURE_PCB), std::string::npos) << c.pcbName << ":\n" << expected;
        if (c.standardError) {
            ASSERT_NE(expected.find("Note: "), std::string::npos) << expected;
        }
        // The overwrite question names the file as typed.
        const std::string asked = std::string("'") + c.pipedName + "'";
        if (c.pcbName != std::string(c.pipedName)) {
            ASSERT_NE(expected.find(asked), std::string::npos) << expected;
            expected.replace(expected.find(asked), asked.size(), std::string("'") + c.pcbName + "'");
        }

        RunOptions options = runIn(dir.path, "k");
        (c.standardError ? options.errorFile : options.outputFile) = dir.file("out.pcb");
        ProgramRun run = runPiped(quillet({"in.bmp", c.pcbName, "1000", "1000", "4"}), options);
        EXPECT_EQ(run.status, 0) << c.pcbName;
        EXPECT_EQ(readFile(dir.file("out.pcb")), expected) << c.pcbName;
    }
}

// A bitmap whose conversion writes some 30 MB.
std::vector<uint8_t> mediumConversionBitmap()
{
    std::vector<uint8_t> bmp = longConversionBitmap();
    BmpHeaderFields fields;
    fields.width = 8000;
    fields.height = 2000;
    std::vector<uint8_t> headers = bmpHeaders(fields);
    std::copy(headers.begin(), headers.end(), bmp.begin());
    bmp.resize(headers.size() + size_t(bmpRowStride(fields.width)) * 2000);
    return bmp;
}

bool endsAsABoard(const std::string& path)
{
    std::string bytes = readFile(path);
    return endsWith(bytes, std::string("ENDPCB\0", 7));
}

// SIGKILL, which nothing can catch, at random moments where the folder
// takes no new files. While the new file is still being written the old
// one is untouched; only the copy of the complete file over it can be cut
// short, and nothing is ever left behind.
TEST(PcbFileKept, SigkillAtRandomMomentsInAFolderThatTakesNoNewFiles)
{
    TempDir dir;
    TempDir temporary;
    writeFile(dir.file("in.bmp"), mediumConversionBitmap());
    ProgramRun reference = runPiped(quillet({"in.bmp", "new.pcb", "1000", "1000"}), runIn(dir.path));
    ASSERT_EQ(reference.status, 0);
    const std::string board = readFile(dir.file("new.pcb"));
    unlink(dir.file("new.pcb").c_str());
    writeFile(dir.file("keep.pcb"), OLD_BOARD);
    chmod(dir.path.c_str(), 0555);
    RunOptions options = runIn(dir.path, "k");
    options.withoutOverride = true;
    options.environment = {"TMPDIR=" + temporary.path};

    std::random_device seeder;
    const unsigned seed = seeder();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> share(0.0, 1.2);
    int whileWriting = 0, duringCopy = 0, partial = 0, stray = 0;
    for (int run = 0; run < 20; ++run) {
        writeFile(dir.file("keep.pcb"), OLD_BOARD);
        const auto threshold = static_cast<long long>(share(random) * static_cast<double>(board.size()));
        PipedProgram program = startPiped(quillet({"in.bmp", "keep.pcb", "1000", "1000"}), options);
        bool staging = false;
        bool seen = false;
        for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             std::chrono::steady_clock::now() < deadline;) {
            std::string staged = stagedFileOf(program.pid);
            if (staged.empty() && seen) break;  // complete: being copied, or done
            if (!staged.empty() && fileLength(staged) >= threshold) {
                kill(program.pid, SIGSTOP);
                waitUntilStopped(program.pid);
                // Held still: is the new file still being written?
                staging = !endsAsABoard(staged);
                break;
            }
            seen = seen || !staged.empty();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        kill(program.pid, SIGKILL);
        kill(program.pid, SIGCONT);
        finishPiped(program);
        const std::string left = readFile(dir.file("keep.pcb"));
        if (staging) {
            ++whileWriting;
            EXPECT_EQ(left, OLD_BOARD) << "run " << run << ", seed " << seed;
        } else {
            ++duringCopy;
            if (left != OLD_BOARD && left != board) ++partial;
            // A cut copy holds the start of the new file, and nothing else.
            EXPECT_TRUE(left == OLD_BOARD || board.compare(0, left.size(), left) == 0)
                << "run " << run << ", seed " << seed << ": " << left.size() << " bytes";
        }
        stray += static_cast<int>(strayNames(dir.path, {"in.bmp", "keep.pcb"}).size() +
                                  strayNames(temporary.path, {}).size());
    }
    chmod(dir.path.c_str(), 0755);
    std::cout << "SIGKILL: " << whileWriting << " while writing, " << duringCopy << " at or after the copy, "
              << partial << " partial files, " << stray << " stray files (seed " << seed << ")\n";
    EXPECT_EQ(stray, 0);
    EXPECT_GT(whileWriting, 0) << "no kill landed while the new file was written";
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

namespace {

// The PCB name removed, or given another file by a rename, while the
// conversion writes: the run is not reported as converted, the name is
// left as the other program left it, and the complete new file is kept
// where the note says.
TEST(PcbFileKept, ANameRemovedOrReplacedDuringTheRunIsNotReportedAsConverted)
{
    for (bool replaced : {false, true}) {
        TempDir dir;
        writeFile(dir.file("in.bmp"), mediumConversionBitmap());
        writeFile(dir.file("out.pcb"), OLD_BOARD);
        PipedProgram program = startPiped(quillet({"in.bmp", "out.pcb", "1000", "1000"}), runIn(dir.path, "k"));
        ASSERT_FALSE(stopWhileWriting(program).empty()) << "not caught writing";
        if (replaced) {
            writeFile(dir.file("other.pcb"), "another program's board");
            ASSERT_EQ(rename(dir.file("other.pcb").c_str(), dir.file("out.pcb").c_str()), 0);
        } else {
            ASSERT_EQ(unlink(dir.file("out.pcb").c_str()), 0);
        }
        kill(program.pid, SIGCONT);
        ProgramRun run = finishPiped(program);
        EXPECT_EQ(run.status, 249) << replaced;
        EXPECT_TRUE(endsWith(run.out, "\aWriting out.pcb error!\n")) << run.out;
        if (replaced) EXPECT_EQ(readFile(dir.file("out.pcb")), "another program's board");
        else EXPECT_EQ(fileLength(dir.file("out.pcb")), -1);
        const std::string start = "Note: 'out.pcb' was removed or given another file while the bitmap was converted, "
                                  "so it was left as it is now; the complete new file is kept as '";
        ASSERT_EQ(run.err.compare(0, start.size(), start), 0) << run.err;
        const std::string kept = run.err.substr(start.size(), run.err.find('\'', start.size()) - start.size());
        EXPECT_EQ(kept.compare(0, 9, ".quillet-"), 0) << kept;
        EXPECT_TRUE(endsAsABoard(dir.file(kept))) << kept;
    }
}


// quillet-footprint writes its file as quillet writes its PCB file: a name
// removed, or given another file, while the footprint is written is left
// as the other program left it, and the complete footprint is kept where
// the message says.
TEST(PcbFileKept, AFootprintNameRemovedOrReplacedDuringTheRunIsLeftAsItIs)
{
    // Pixels apart from each other, one polygon each: some 10 MB of footprint.
    std::vector<std::string> rows(400, std::string(800, '.'));
    for (size_t y = 0; y < rows.size(); y += 2)
        for (size_t x = 0; x < rows[y].size(); x += 2) rows[y][x] = '#';
    for (bool replaced : {false, true}) {
        TempDir dir;
        writeFile(dir.file("in.bmp"), makeBmp(rows));
        writeFile(dir.file("out.kicad_mod"), "old footprint\n");
        PipedProgram program =
            startPiped({QUILLET_FOOTPRINT_BINARY, "in.bmp", "out.kicad_mod", "1000", "1000", "4"}, runIn(dir.path));
        ASSERT_FALSE(stopWhileWriting(program).empty()) << "not caught writing";
        if (replaced) {
            writeFile(dir.file("other.kicad_mod"), "another program's footprint");
            ASSERT_EQ(rename(dir.file("other.kicad_mod").c_str(), dir.file("out.kicad_mod").c_str()), 0);
        } else {
            ASSERT_EQ(unlink(dir.file("out.kicad_mod").c_str()), 0);
        }
        kill(program.pid, SIGCONT);
        ProgramRun run = finishPiped(program);
        EXPECT_EQ(run.status, 249) << replaced;
        if (replaced) EXPECT_EQ(readFile(dir.file("out.kicad_mod")), "another program's footprint");
        else EXPECT_EQ(fileLength(dir.file("out.kicad_mod")), -1);
        const std::string start = "quillet-footprint: 'out.kicad_mod' was removed or given another file meanwhile; "
                                  "left as it is; the new footprint is kept as '";
        ASSERT_EQ(run.err.compare(0, start.size(), start), 0) << run.err;
        const std::string kept = run.err.substr(start.size(), run.err.find('\'', start.size()) - start.size());
        EXPECT_EQ(run.err, start + kept + "'\n");
        const std::string footprint = readFile(dir.file(kept));
        EXPECT_EQ(footprint.compare(0, 21, "(footprint \"out\" (ver"), 0) << kept;
        EXPECT_TRUE(endsWith(footprint, "(layer \"F.Cu\") (width 0) (fill solid))\n)\n")) << kept;
    }
}

}  // namespace
