// quillet-to-kicad IN.pcb OUT.kicad_pcb
//
// Makes a KiCad board of an Autotrax PCB file, such as quillet writes, with
// pcb-rnd's Autotrax loader and KiCad writer run headless. pcb-rnd's batch
// actions parse quotes, commas and parentheses in file names, so it only
// ever sees two fixed names in a private folder. Its board is taken only
// when it is complete and holds every track, and OUT is written as quillet
// writes its PCB file (pcb_file.h): a device or standard output is written
// through, a regular file is replaced whole with its owner, mode, ACL,
// attributes and links, or left as it was.

#include "to_kicad_program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "bitmap_file.h"
#include "notes.h"
#include "pcb_file.h"
#include "pcb_rnd_board.h"
#include "private_folder.h"
#include "temporary_folder.h"
#include "whole_file.h"

namespace {

constexpr const char* ME = "quillet-to-kicad";
// The exit statuses are spelled out again in HELP and in the header, so a change here has to be
// made there too.
constexpr int EXIT_WRITTEN = 0;
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_REFUSED = 2;
constexpr int EXIT_MISSING = 3;
constexpr int EXIT_PCB_RND_FAILED = 4;

// The actions in boardByPcbRnd repeat this name and the next as plain text; the two places have to
// agree.
constexpr const char* IN_NAME = "in.pcb";
constexpr const char* OUT_NAME = "out.kicad_pcb";
constexpr const char* LOG_NAME = "log";
constexpr const char* const FOLDER_FILES[] = {IN_NAME, OUT_NAME, LOG_NAME, nullptr};

const char* const INSTALL_HINT = "(Debian: apt-get install pcb-rnd-core pcb-rnd-io-alien)";

std::string quoted(const char* name) { return std::string("'") + name + "'"; }

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", ME, message.c_str());
    return status;
}

int failShowingLog(int status, const std::string& log, const std::string& message)
{
    // Written by length, so that a percent sign or a zero byte in the log goes out as it is. It
    // comes before the message, which can then say "above".
    std::fwrite(log.data(), 1, log.size(), stderr);
    return fail(status, message);
}

bool readWhole(FILE* file, std::string& content)
{
    // A file of 150000 bytes arrives as 65536, 65536 and 18928 bytes; the fread after that gives 0
    // and ends the loop.
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    // fread gives 0 at the end of the file and on an error alike; only ferror tells them apart.
    return !std::ferror(file);
}

// The checks on the two names that need no pcb-rnd; 0 when they pass.
int refusal(const char* in, const char* out, FILE* input, const std::string& content)
{
    if (content.empty()) return fail(EXIT_REFUSED, quoted(in) + " is empty, not an Autotrax PCB file");
    // Only the first 8 bytes count, whatever follows them on the line. compare stops at the end of
    // the content, so a file holding just "PCB" is unequal and refused, with no exception.
    if (content.compare(0, 8, "PCB FILE") != 0)
        return fail(EXIT_REFUSED, quoted(in) + " is not an Autotrax PCB file (its first line is not PCB FILE)");
    struct stat target;
    struct stat source;
    // A name that stat cannot find passes here, since the output need not exist yet; a link is
    // followed to what it leads to.
    if (stat(out, &target) == 0) {
        if (S_ISDIR(target.st_mode)) return fail(EXIT_REFUSED, quoted(out) + " is a directory");
        // Device and inode number together tell one file under two names, such as a hard link or
        // another spelling of the path. The input is looked at through its open stream, so it is
        // the file that was read.
        if (fstat(fileno(input), &source) == 0 && source.st_dev == target.st_dev && source.st_ino == target.st_ino)
            return fail(EXIT_REFUSED, quoted(out) + " is the input file itself");
    }
    if (!isOnPath("pcb-rnd")) return fail(EXIT_MISSING, std::string("pcb-rnd is not installed ") + INSTALL_HINT);
    return 0;
}

// pcb-rnd in the private folder; 0 with the board when it made a complete one.
int boardByPcbRnd(const PrivateFolder& folder, const char* in, const std::string& content, std::string& board)
{
    const std::string actions = "LoadFrom(Layout, in.pcb, \"Protel autotrax\")\n"
                                "SaveTo(LayoutAs, out.kicad_pcb, kicad)\n";
    int status = runInFolder(folder, {"pcb-rnd", "--gui", "batch"}, actions, LOG_NAME);
    if (status == -1) return fail(EXIT_MISSING, std::string("cannot run pcb-rnd: ") + std::strerror(errno));
    std::string log;
    (void)readFileIn(folder, LOG_NAME, log);
    // The wait status holds an exit code only when the program ended by itself, so WIFEXITED is
    // asked first; an end by a signal counts as a failure too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return failShowingLog(EXIT_PCB_RND_FAILED, log, "pcb-rnd failed on " + quoted(in));
    // An exit status of 0 is not enough: what pcb-rnd said is searched too. The particular
    // findings come before `unexpected`, so that a missing plug-in gives status 3 and its own
    // advice instead of the general 4.
    PcbRndLog said = readPcbRndLog(log);
    if (said.lacksAutotraxLoader)
        return fail(EXIT_MISSING, "pcb-rnd cannot read Autotrax files: its io_autotrax plug-in is missing "
                                  "(Debian: apt-get install pcb-rnd-io-alien)");
    if (said.lacksKicadWriter)
        return fail(EXIT_MISSING, "pcb-rnd cannot write KiCad boards: its io_kicad plug-in is missing "
                                  "(Debian: apt-get install pcb-rnd-io-alien)");
    // 0 is a report as well; only a negative number means that no keep-out was dropped.
    if (said.droppedKeepOut >= 0)
        return fail(EXIT_PCB_RND_FAILED,
                    "pcb-rnd left out the " + std::to_string(said.droppedKeepOut) +
                        " keep-out tracks (Autotrax layer 12) of " + quoted(in) +
                        ": KiCad has no keep-out layer; convert the bitmap for another layer (see the README, "
                        "Into KiCad)");
    if (said.unexpected)
        return failShowingLog(EXIT_PCB_RND_FAILED, log, "pcb-rnd reported a problem with " + quoted(in) + " (above)");
    // The 11 bytes take in the space after the word, so a longer word with the same beginning does
    // not pass; nor does an empty board.
    if (!readFileIn(folder, OUT_NAME, board) || board.compare(0, 11, "(kicad_pcb ") != 0)
        return failShowingLog(EXIT_PCB_RND_FAILED, log, "pcb-rnd wrote no KiCad board for " + quoted(in));
    // pcb-rnd says nothing when it runs out of room or past a file-size
    // limit: only the board itself tells.
    if (!holdsEveryTrack(countKicadBoard(board), countAutotraxTracks(content)))
        return failShowingLog(EXIT_PCB_RND_FAILED, log,
                              "pcb-rnd wrote an incomplete KiCad board for " + quoted(in) +
                                  " (cut short, or without some of its tracks; is the temporary folder full?)");
    return 0;
}

// Error 0 means that no reason is known and adds nothing, where strerror would speak of success.
std::string reasonOf(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

int writeBoard(const char* out, FILE* input, const std::string& board)
{
    const WholeFileWrite write = writeWholeFile(out, input, board.data(), board.size());
    const int error = write.error;
    // Every result but NotWritten returns inside the switch; that one goes on to the message put
    // together below it.
    switch (write.result) {
    case WholeFileResult::Written: return EXIT_WRITTEN;
    case WholeFileResult::IsTheInput: return fail(EXIT_REFUSED, quoted(out) + " is the input file itself");
    case WholeFileResult::ChangedSinceSeen:
        return fail(EXIT_REFUSED, quoted(out) + " changed while it was being written; left as it is");
    case WholeFileResult::NotCreated:
        if (!write.temporaryFolder.empty())
            return fail(EXIT_REFUSED, "cannot write " + quoted(out) + ": its folder takes no new files, and the temporary folder " +
                                          temporaryFolderFailure(write.temporaryFolder.c_str(), error));
        // A missing output is simply created, so these two errors point to a folder in its path,
        // and the message says so.
        if (error == ENOENT || error == ENOTDIR)
            return fail(EXIT_REFUSED, "cannot write in the folder of " + quoted(out) + reasonOf(error));
        return fail(EXIT_REFUSED, "cannot write " + quoted(out) + reasonOf(error));
    case WholeFileResult::NotWritten: break;
    }
    const PcbFinish& finish = write.finish;
    std::string message = finish.changed ? quoted(out) + " was removed or given another file meanwhile; left as it is"
                                         : "cannot write " + quoted(out) + reasonOf(error);
    if (!finish.oldKeptAt.empty()) message += "; its old content is kept as " + quoted(finish.oldKeptAt.c_str());
    if (!finish.keptAt.empty()) message += "; the new board is kept as " + quoted(finish.keptAt.c_str());
    return fail(EXIT_REFUSED, message);
}

int convertToKicad(const char* in, const char* out, FILE* input)
{
    std::string content;
    if (!readWhole(input, content)) return fail(EXIT_REFUSED, "cannot read " + quoted(in) + reasonOf(errno));
    if (int refused = refusal(in, out, input, content)) return refused;
    PrivateFolder folder;
    if (!makePrivateFolder(ME, FOLDER_FILES, folder)) {
        // Saved at once, since the calls that build the message may change errno.
        const int error = errno;
        return fail(EXIT_REFUSED, "cannot make a folder to run pcb-rnd in: the temporary folder " +
                                      temporaryFolderFailure(temporaryFolder().c_str(), error));
    }
    std::string board;
    // When the copy fails pcb-rnd is not run, but both ways lead on to the removal of the folder
    // below.
    int status = writeFileIn(folder, IN_NAME, content)
                     ? boardByPcbRnd(folder, in, content, board)
                     : fail(EXIT_REFUSED, "cannot copy " + quoted(in) + " into a temporary folder" + reasonOf(errno));
    // From here the board is only needed in memory, so the folder can go before the status is
    // looked at, on success and failure alike.
    removePrivateFolder(folder);
    if (status != 0) return status;

    // Autotrax layer 13 (multilayer) is copper on every layer, but pcb-rnd
    // puts it on the top silkscreen; the board is right otherwise, so only
    // a note.
    int64_t multilayer = countAutotraxTracks(content).multilayerTracks;
    // Goes to standard error because OUT may be standard output, where the note would land inside
    // the board.
    if (multilayer > 0)
        std::fprintf(stderr,
                     "%s: note: the %lld tracks of Autotrax layer 13 (multilayer) are on F.SilkS, not on copper; "
                     "for copper on both sides convert the bitmap for layers 1 and 6\n",
                     ME, static_cast<long long>(multilayer));
    return writeBoard(out, input, withUsedInnerLayers(board));
}

const char HELP[] =
    "usage: quillet-to-kicad IN.pcb OUT.kicad_pcb\n"
    "\n"
    "Makes a KiCad board of the Autotrax PCB file IN.pcb (such as quillet writes)\n"
    "with pcb-rnd, and writes it to OUT.kicad_pcb as quillet writes its files: a\n"
    "device or standard output is written through, a regular file is replaced\n"
    "whole, keeping its owner, mode, ACL, attributes and links, or left as it was.\n"
    "\n"
    "Exit status: 0 written; 1 usage; 2 IN.pcb unreadable or not an Autotrax file,\n"
    "or OUT.kicad_pcb cannot be written; 3 pcb-rnd or one of its plug-ins is\n"
    "missing; 4 pcb-rnd failed, left tracks out or wrote an incomplete board.\n"
    "See man quillet-to-kicad.\n";

}  // namespace

int toKicadProgram(int argc, char** argv)
{
    // Help is given only for a lone argument; with two, "-h" is taken as the name of the input
    // file.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(HELP, stdout);
        return EXIT_WRITTEN;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.pcb OUT.kicad_pcb\n", ME);
        return EXIT_USAGE;
    }
    const char* in = argv[1];
    const char* out = argv[2];
    FILE* input = openBitmapFile(in);
    if (input == nullptr) return fail(EXIT_REFUSED, "cannot read " + quoted(in) + reasonOf(errno));
    // The input stays open until the output is written, because refusal and writeBoard both need
    // it to tell whether OUT is the same file.
    int status = convertToKicad(in, out, input);
    std::fclose(input);
    return status;
}
