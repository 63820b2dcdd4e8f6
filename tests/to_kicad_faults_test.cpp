// quillet-to-kicad's OUT, as a user meets it: written as quillet writes its
// PCB file (a device or standard output written through, a regular file
// replaced whole with its rights and links, or left as it was), and
// pcb-rnd's board taken only when it is complete. Needs pcb-rnd (stage 05).

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "pcb_rnd_board.h"
#include "support/files.h"
#include "support/mounts.h"
#include "support/program_run.h"

namespace {

std::vector<std::string> toKicad(const std::string& in, const std::string& out)
{
    return {QUILLET_TO_KICAD_BINARY, in, out};
}

// `count` tracks on top copper, 10 mils long, one row apart, framed as
// quillet frames its files.
std::string autotraxTracks(int count)
{
    std::string file = "PCB FILE 4\r\n";
    for (int k = 0; k < count; ++k)
        file += "FT\r\n0 " + std::to_string(k * 10) + " 10 " + std::to_string(k * 10) + " 5 1 0\r\n";
    return file + "ENDPCB" + '\0';
}

bool endsAsKicadBoard(const std::string& board)
{
    return board.compare(0, 11, "(kicad_pcb ") == 0 && board.size() > 3 &&
           board.compare(board.size() - 2, 2, ")\n") == 0;
}

const std::string OLD_KICAD_BOARD = "(kicad_pcb the board as it was)\n";

bool havePcbRnd()
{
    return runPiped({"sh", "-c", "command -v pcb-rnd"}).status == 0;
}

#define NEEDS_PCB_RND() \
    if (!havePcbRnd()) GTEST_SKIP() << "pcb-rnd is not installed (stage 05 installs it)"

TEST(ToKicadOutput, HelpIsPrintedOnStandardOutput)
{
    ProgramRun run = runPiped({QUILLET_TO_KICAD_BINARY, "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.compare(0, 45, "usage: quillet-to-kicad IN.pcb OUT.kicad_pcb\n"), 0) << run.out;
    EXPECT_NE(run.out.find("Exit status: 0 written; 1 usage;"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(ToKicadOutput, StandardOutputGetsTheBoardThroughThePipe)
{
    NEEDS_PCB_RND();
    TempDir dir;
    writeFile(dir.file("in.pcb"), autotraxTracks(3));
    ProgramRun plain = runPiped(toKicad("in.pcb", "plain.kicad_pcb"), runIn(dir.path));
    ASSERT_EQ(plain.status, 0) << plain.err;
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
        ProgramRun piped = runPiped(toKicad("in.pcb", name), runIn(dir.path));
        if (putBackReplacedDevStdout())
            ADD_FAILURE() << name << ": /dev/stdout was replaced by a regular file (now put back)";
        EXPECT_EQ(piped.status, 0) << name << ": " << piped.err;
        EXPECT_TRUE(endsAsKicadBoard(piped.out)) << name;
        EXPECT_EQ(piped.out, readFile(dir.file("plain.kicad_pcb"))) << name;
    }
}

TEST(ToKicadOutput, ADeviceIsWrittenThroughAndStaysADevice)
{
    NEEDS_PCB_RND();
    if (!startedAsRoot()) GTEST_SKIP() << "making a device node needs root";
    TempDir dir;
    writeFile(dir.file("in.pcb"), autotraxTracks(3));
    // A null device of the test's own, so that a fault cannot spoil the
    // machine's /dev/null.
    ASSERT_EQ(mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ProgramRun run = runPiped(toKicad("in.pcb", "null"), runIn(dir.path));
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info;
    ASSERT_EQ(lstat(dir.file("null").c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
}

std::string aclText(const std::string& path)
{
    return runPiped({"getfacl", "--numeric", "--omit-header", "--absolute-names", path}).out;
}

TEST(ToKicadOutput, AnOldBoardKeepsItsOwnerModeAclAttributesAndLinks)
{
    NEEDS_PCB_RND();
    if (!startedAsRoot()) GTEST_SKIP() << "another user's board needs root";
    TempDir dir;
    writeFile(dir.file("in.pcb"), autotraxTracks(3));
    ASSERT_EQ(mkdir(dir.file("boards").c_str(), 0755), 0);
    const std::string real = dir.file("boards/real.kicad_pcb");
    writeFile(real, OLD_KICAD_BOARD);
    ASSERT_EQ(chown(real.c_str(), 4242, 4242), 0);
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(setxattr(real.c_str(), "user.maker", "fab", 3, 0), 0);
    ASSERT_EQ(runPiped({"setfacl", "-m", "u:4343:r", real}).status, 0);
    const std::string acl = aclText(real);
    struct stat before;
    ASSERT_EQ(stat(real.c_str(), &before), 0);  // the ACL's mask shows as the group bits
    ASSERT_EQ(symlink("boards/real.kicad_pcb", dir.file("link.kicad_pcb").c_str()), 0);
    // Once with a second hard link (the copy path), once without (the rename).
    for (bool twin : {true, false}) {
        if (twin) {
            ASSERT_EQ(link(real.c_str(), dir.file("twin.kicad_pcb").c_str()), 0);
        }
        ProgramRun run = runPiped(toKicad("in.pcb", "link.kicad_pcb"), runIn(dir.path));
        EXPECT_EQ(run.status, 0) << run.err;
        struct stat info;
        ASSERT_EQ(lstat(dir.file("link.kicad_pcb").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced instead of followed";
        ASSERT_EQ(stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 4242u);
        EXPECT_EQ(info.st_gid, 4242u);
        EXPECT_EQ(info.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(aclText(real), acl);
        char value[8] = {};
        EXPECT_EQ(getxattr(real.c_str(), "user.maker", value, sizeof value), 3);
        EXPECT_STREQ(value, "fab");
        const std::string board = readFile(real);
        EXPECT_TRUE(endsAsKicadBoard(board));
        if (twin) {
            EXPECT_EQ(info.st_nlink, 2u);
            EXPECT_EQ(readFile(dir.file("twin.kicad_pcb")), board);
            ASSERT_EQ(unlink(dir.file("twin.kicad_pcb").c_str()), 0);
        }
        writeFile(real, OLD_KICAD_BOARD);
    }
}

TEST(ToKicadOutput, AFolderWhoseNameBeginsWithADash)
{
    NEEDS_PCB_RND();
    TempDir dir;
    writeFile(dir.file("in.pcb"), autotraxTracks(3));
    ASSERT_EQ(mkdir(dir.file("-dir").c_str(), 0755), 0);
    ProgramRun run = runPiped(toKicad("in.pcb", "-dir/board.kicad_pcb"), runIn(dir.path));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(endsAsKicadBoard(readFile(dir.file("-dir/board.kicad_pcb"))));
}

// pcb-rnd exits 0 and says nothing when its board is cut short: with a
// file-size limit whose signal is ignored, its write just stops.
TEST(ToKicadOutput, ABoardCutShortIsRefusedAndTheOldOneKept)
{
    NEEDS_PCB_RND();
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("tmp").c_str(), 0700), 0);
    // Some 60 KB of records; pcb-rnd's board of them is some 250 KB.
    writeFile(dir.file("in.pcb"), autotraxTracks(2500));
    writeFile(dir.file("board.kicad_pcb"), OLD_KICAD_BOARD);
    RunOptions options = runIn(dir.path);
    options.fileSizeLimit = 150 << 10;
    options.ignoredSignals = {SIGXFSZ};
    options.environment = {"TMPDIR=" + dir.file("tmp")};
    ProgramRun run = runPiped(toKicad("in.pcb", "board.kicad_pcb"), options);
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("pcb-rnd wrote an incomplete KiCad board for 'in.pcb'"), std::string::npos) << run.err;
    // Compared as a whole: a board cut short runs to a quarter of a megabyte.
    EXPECT_TRUE(readFile(dir.file("board.kicad_pcb")) == OLD_KICAD_BOARD) << "the old board was replaced";
    EXPECT_EQ(runPiped({"ls", "-A", dir.file("tmp")}).out, "");
    EXPECT_EQ(runPiped({"ls", "-A", dir.path}).out, "board.kicad_pcb\nin.pcb\ntmp\n");
}

// pcb-rnd works in a folder of its own in the temporary folder: where that
// is missing, the message names it, and OUT is left as it was.
TEST(ToKicadOutput, AMissingTemporaryFolderIsNamed)
{
    NEEDS_PCB_RND();
    TempDir dir;
    writeFile(dir.file("in.pcb"), autotraxTracks(2));
    writeFile(dir.file("board.kicad_pcb"), OLD_KICAD_BOARD);
    RunOptions options = runIn(dir.path);
    options.environment = {"TMPDIR=" + dir.file("missing")};
    ProgramRun run = runPiped(toKicad("in.pcb", "board.kicad_pcb"), options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillet-to-kicad: cannot make a folder to run pcb-rnd in: the temporary folder ('" +
                           dir.file("missing") + "', from TMPDIR) does not exist; set TMPDIR to a folder you may"
                           " write to\n");
    EXPECT_EQ(readFile(dir.file("board.kicad_pcb")), OLD_KICAD_BOARD);
}

// An IN.pcb that cannot be opened is refused with the system's reason.
TEST(ToKicadOutput, AnInputThatCannotBeOpenedGivesTheReason)
{
    TempDir dir;
    ProgramRun run = runPiped(toKicad("missing.pcb", "board.kicad_pcb"), runIn(dir.path));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quillet-to-kicad: cannot read 'missing.pcb': No such file or directory\n");
    EXPECT_EQ(runPiped({"ls", "-A", dir.path}).out, "");
}

// Boards written by hand after pcb-rnd's, whole and cut in each way a full
// disk can cut them, against a file of two tracks on top copper.
TEST(PcbRndBoard, OnlyACompleteBoardWithEveryTrackIsTaken)
{
    const std::string head = "(kicad_pcb (version 3) (host pcb-rnd \"(3.0.6 non-svn)\")\n  (net 0 \"\")\n";
    const std::string segment = "  (segment (start 0.255 0.255) (end 2.795 0.255) (layer F.Cu) (width 0.254))\n";
    std::string outline;
    for (int k = 0; k < 4; ++k) outline += "  (gr_line (start 0 0) (end 3 0) (layer Edge.Cuts) (width 0.254))\n";
    const std::string whole = head + segment + segment + outline + ")\n";
    struct Case {
        const char* what;
        std::string board;
        bool taken;
    };
    const Case cases[] = {
        {"whole", whole, true},
        {"without its closing parenthesis", whole.substr(0, whole.size() - 2), false},
        {"cut in a line", whole.substr(0, head.size() + segment.size() + 20), false},
        {"cut in a string", head.substr(0, 40), false},
        {"a track short", head + segment + outline + ")\n", false},
        {"without pcb-rnd's outline", head + segment + segment + ")\n", false},
        {"something after the board", whole + "(", false},
    };
    const AutotraxCounts file = countAutotraxTracks(autotraxTracks(2));
    EXPECT_EQ(file.tracks, 2);
    for (const Case& c : cases)
        EXPECT_EQ(holdsEveryTrack(countKicadBoard(c.board), file), c.taken) << c.what;
}

}  // namespace
