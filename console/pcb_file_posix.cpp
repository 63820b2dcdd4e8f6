#include "pcb_file.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#endif
#include <climits>
#include <csignal>
#include <sys/file.h>

#include "ending_signals.h"
#include "interrupt_cleanup.h"
#include "standard_stream_posix.h"
#include "temporary_folder.h"

namespace {

#ifdef __linux__
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// A short name of fixed length, whatever the target's name: a target name
// of 255 bytes leaves no room for anything longer.
constexpr char TEMPORARY_PATTERN[] = ".quillet-XXXXXX";

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isTheBitmap(const struct stat& info, FILE* bitmapFile)
{
    struct stat bitmap;
    return fstat(fileno(bitmapFile), &bitmap) == 0 && sameFile(info, bitmap);
}

bool isWhatWasSeen(const struct stat& info, const PcbNameSeen& seen)
{
    return static_cast<unsigned long long>(info.st_dev) == seen.device &&
           static_cast<unsigned long long>(info.st_ino) == seen.inode;
}

constexpr int WRITING_FLAGS = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A free name is created without following a link put there meanwhile and
// without taking over a file that appeared: EEXIST then.
int createFreeName(const char* name) { return open(name, WRITING_FLAGS | O_CREAT | O_EXCL, 0666); }

// An existing file is opened without O_CREAT, which the system refuses on
// another user's file in a world-writable sticky folder; a new name is
// created. O_NONBLOCK makes a FIFO without a reader fail with ENXIO
// instead of waiting for one.
int openForWriting(const char* name, bool& created)
{
    int fd = open(name, WRITING_FLAGS);
    if (fd < 0 && errno == ENOENT) {
        fd = open(name, WRITING_FLAGS | O_CREAT, 0666);
        created = fd >= 0;
    }
    return fd;
}

bool clearNonBlocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0; }


void withRandomEnd(std::string& name)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
#ifdef __linux__
    const bool random = getrandom(bytes, sizeof bytes, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bytes);
#else
    const bool random = false;
#endif
    if (!random) {
        unsigned long seed = static_cast<unsigned long>(getpid()) * 2654435761u +
                             static_cast<unsigned long>(std::time(nullptr));
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(seed >>= 5);
    }
    for (size_t k = 0; k < sizeof bytes; ++k) name[name.size() - sizeof bytes + k] = LETTERS[bytes[k] % 62];
}

// The dot in front keeps it out of plain listings; the name never ends in
// .pcb, so nothing takes a stray one for a board. The signal cleanup knows
// of it from the moment it exists.
int createNamedIn(int folder, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TEMPORARY_PATTERN;
        withRandomEnd(name);
        SignalsHeld held;
        int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) removeFileOnEnding(folder, name.c_str());
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// File systems and kernels without unnamed files.
bool lacksUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The folder takes no new files from us; any other error (a full disk, no
// free inodes, a quota) is a failure of its own.
bool refusesNewFiles(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// An unnamed file where the system has them, so that nothing is left
// behind whatever ends the run; else a named one (then `name` is set).
int createStagedIn(int folder, std::string& name)
{
    name.clear();
#ifdef O_TMPFILE
    int fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !lacksUnnamedFiles(errno)) return fd;
#endif
    return createNamedIn(folder, name);
}

// For a folder that takes no new files: the staged file waits in the
// temporary folder, unnamed, or named only until it is unlinked at once.
int createStagedInTemporaryFolder()
{
    std::string folder = temporaryFolder();
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !lacksUnnamedFiles(errno)) return fd;
#endif
    std::string name = folder + "/" + TEMPORARY_PATTERN;
    SignalsHeld held;
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) unlink(name.c_str());
    return fd;
}

PcbOpening failWith(int fd, int error)
{
    close(fd);
    errno = error;
    return PcbOpening::CannotCreate;
}

PcbOpening openDirect(int fd, PcbFile& pcb)
{
    pcb.mode = PcbWriteMode::Direct;
    pcb.stream = fdopen(fd, "wb");
    return pcb.stream != nullptr ? PcbOpening::Opened : failWith(fd, errno);
}

void closeStaged(PcbFile& pcb)
{
    if (pcb.folder >= 0) close(pcb.folder);
    if (pcb.target >= 0) close(pcb.target);
    pcb.folder = pcb.target = -1;
}

// The folder part of a path ("." for a bare name) and the last part.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Opens the folder that holds the file `name` leads to, following the
// links of its last part one by one, so that a name works however deep the
// working folder lies. False with errno set.
bool openTargetFolder(const char* pcbName, PcbFile& pcb)
{
    std::string folderPath;
    std::string name;
    splitPath(pcbName, folderPath, name);
    int folder = open(folderPath.c_str(), FOLDER_FLAGS);
    for (int hop = 0; folder >= 0; ++hop) {
        std::vector<char> link(PATH_MAX + 1);
        ssize_t length = readlinkat(folder, name.c_str(), link.data(), link.size());
        if (length < 0 && errno == EINVAL) {  // not a link: the file itself
            pcb.folder = folder;
            pcb.folderPath = folderPath;
            pcb.targetName = name;
            return true;
        }
        int error = length < 0 ? errno : hop >= 40 ? ELOOP : static_cast<size_t>(length) >= link.size() ? ENAMETOOLONG : 0;
        if (error != 0) {
            close(folder);
            errno = error;
            return false;
        }
        std::string linkFolder;
        splitPath(std::string(link.data(), static_cast<size_t>(length)), linkFolder, name);
        int next = link[0] == '/' ? open(linkFolder.c_str(), FOLDER_FLAGS) : openat(folder, linkFolder.c_str(), FOLDER_FLAGS);
        error = errno;
        close(folder);
        errno = error;
        folder = next;
        folderPath = link[0] == '/' ? linkFolder : linkFolder == "." ? folderPath : joinPath(folderPath, linkFolder);
    }
    return false;
}

#ifdef __linux__
// The chattr flags that a new file can be given and that say how its
// content is kept: no dump, no access times, synchronous writes, no
// copy-on-write (only while the file is empty), compression, data
// journalling, secure deletion.
constexpr int CARRIED_FLAGS = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL | FS_NOCOW_FL | FS_COMPR_FL |
                              FS_NOCOMP_FL | FS_JOURNAL_DATA_FL | FS_SECRM_FL | FS_UNRM_FL;

int carriedFlagsOf(int fd)
{
    int flags = 0;
    return ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags & CARRIED_FLAGS : 0;
}

// Given while the staged file is still empty; where the file system takes
// one of them from nobody, the commit sees that and copies instead.
void carryFlags(int target, int staged)
{
    int wanted = carriedFlagsOf(target);
    int flags = 0;
    if (wanted == 0 || ioctl(staged, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags = (flags & ~CARRIED_FLAGS) | wanted;
    (void)ioctl(staged, FS_IOC_SETFLAGS, &flags);
}

bool carriesFlags(int target, int staged) { return carriedFlagsOf(target) == carriedFlagsOf(staged); }
#else
void carryFlags(int, int) {}
bool carriesFlags(int, int) { return true; }
#endif

// A name this run created and nothing was written to goes again, as long
// as it still leads to that file.
void forgetCreatedName(const char* pcbName, int fd)
{
    struct stat named;
    struct stat opened;
    if (lstat(pcbName, &named) == 0 && fstat(fd, &opened) == 0 && sameFile(named, opened) && opened.st_size == 0)
        unlink(pcbName);
}

// `fd` is the target, open for writing; the staged file goes beside it
// (the folder of the name with its links resolved) or, where that folder
// takes no new files, into the temporary folder.
PcbOpening openStaged(const char* pcbName, int fd, PcbFile& pcb)
{
    pcb.mode = PcbWriteMode::Staged;
    pcb.target = fd;
    if (!clearNonBlocking(fd) || !openTargetFolder(pcbName, pcb)) {
        int error = errno;
        closeStaged(pcb);
        errno = error;
        return PcbOpening::CannotCreate;
    }
    // The name may have been given another file while its links were read.
    struct stat named;
    struct stat opened;
    if (fstatat(pcb.folder, pcb.targetName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || fstat(fd, &opened) != 0 ||
        !sameFile(named, opened)) {
        closeStaged(pcb);
        return PcbOpening::ChangedSinceSeen;
    }
    int staged = createStagedIn(pcb.folder, pcb.temporary);
    int error = errno;
    pcb.stagedBeside = staged >= 0;
    if (staged < 0 && refusesNewFiles(error)) {
        staged = createStagedInTemporaryFolder();
        // What then fails is the temporary folder, not the PCB file.
        if (staged < 0) {
            error = errno;
            pcb.failedFolder = temporaryFolder();
        }
    }
    if (staged >= 0) {
        carryFlags(fd, staged);
        pcb.stream = fdopen(staged, "wb");
    }
    if (pcb.stream == nullptr) {
        if (staged >= 0) error = errno;
        if (!pcb.temporary.empty()) unlinkat(pcb.folder, pcb.temporary.c_str(), 0);
        removeFileOnEnding(-1, nullptr);
        if (staged >= 0) close(staged);
        closeStaged(pcb);
        pcb.temporary.clear();
        errno = error;
        return PcbOpening::CannotCreate;
    }
    return PcbOpening::Opened;
}

#ifdef __linux__
// The file's extended attributes by name, NUL-separated; false on an error
// other than a file system without them.
bool attributeNames(int fd, std::string& names)
{
    for (;;) {
        ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == ENOTSUP;
        }
        names.resize(static_cast<size_t>(size));
        ssize_t got = flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            if (!names.empty() && names.back() != '\0') names.push_back('\0');
            return true;
        }
        if (errno != ERANGE) return false;  // grown meanwhile: ask again
    }
}

constexpr const char* CAPABILITY = "security.capability";

bool readAttribute(int fd, const char* name, std::string& value)
{
    for (;;) {
        ssize_t size = fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<size_t>(size));
        ssize_t got = fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

bool listHas(const std::string& names, const std::string& name)
{
    for (size_t at = 0; at < names.size(); at = names.find('\0', at) + 1)
        if (names.compare(at, name.size() + 1, name.c_str(), name.size() + 1) == 0) return true;
    return false;
}

// Every extended attribute of the target, ACLs included, and none that the
// staged file got of its own (a default ACL of the folder).
bool copyAttributes(int from, int to)
{
    std::string wanted;
    std::string present;
    if (!attributeNames(from, wanted) || !attributeNames(to, present)) return false;
    for (size_t at = 0; at < present.size(); at = present.find('\0', at) + 1) {
        std::string name = present.c_str() + at;
        if (!listHas(wanted, name) && fremovexattr(to, name.c_str()) != 0) return false;
    }
    std::string value;
    for (size_t at = 0; at < wanted.size(); at = wanted.find('\0', at) + 1) {
        const char* name = wanted.c_str() + at;
        if (!readAttribute(from, name, value) || fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}
#else
// Other systems: their extended attributes are not looked at.
bool copyAttributes(int, int) { return true; }
#endif

// Gives the staged file the target's owner and group, then its mode, then
// its attributes: the mode before the ACL, which would otherwise have its
// mask replaced by the group bits. False when the file cannot be made to
// carry what the target has.
bool carriesWhatTheTargetHas(int staged, int target, const struct stat& old)
{
    struct stat info;
    if (fstat(staged, &info) != 0) return false;
    if ((info.st_uid != old.st_uid || info.st_gid != old.st_gid) && fchown(staged, old.st_uid, old.st_gid) != 0)
        return false;
    if (fchmod(staged, old.st_mode & 07777) != 0 || !copyAttributes(target, staged)) return false;
    return fstat(staged, &info) == 0 && info.st_uid == old.st_uid && info.st_gid == old.st_gid &&
           (info.st_mode & 07777) == (old.st_mode & 07777) && carriesFlags(target, staged);
}

enum class Commit {
    Done,
    Refused,  // a rename cannot be used here: the copy is
    Failed,
    Unflushed,  // the staged file did not reach the disk: not to be kept either
    Changed,    // the name no longer leads to the target: nothing replaced
};

// A full disk or a broken one is a failure; anything else that keeps the
// file from being named or renamed leaves the copy over the target.
Commit refusedOrFailed(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EIO ? Commit::Failed : Commit::Refused;
}

// Names an unnamed staged file in `folder`; the signal cleanup knows of the
// name from the moment it exists.
bool nameStagedIn(int folder, int staged, std::string& name)
{
#ifndef __linux__
    (void)folder;
    (void)staged;
    (void)name;
    errno = ENOTSUP;  // unnamed files are Linux's: never reached elsewhere
    return false;
#else
    const std::string procPath = "/proc/self/fd/" + std::to_string(staged);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = TEMPORARY_PATTERN;
        withRandomEnd(candidate);
        SignalsHeld held;
        // AT_EMPTY_PATH asks for a privilege; the /proc link does not.
        if (linkat(staged, "", folder, candidate.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST &&
             linkat(AT_FDCWD, procPath.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
            removeFileOnEnding(folder, candidate.c_str());
            name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
#endif
}

// Whether `name` in the target's folder is the file opened at the start.
bool nameHolds(const PcbFile& pcb, const std::string& name, const struct stat& old)
{
    struct stat info;
    return fstatat(pcb.folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(info, old);
}

bool nameLeadsToTarget(const PcbFile& pcb, const struct stat& old) { return nameHolds(pcb, pcb.targetName, old); }

// The staged file and the target swap names in one step; the file that
// then has the staged file's name must be the target, or they swap back.
// Where the file system cannot swap, a plain rename follows the check.
Commit renameOverTarget(PcbFile& pcb, int staged, const struct stat& old)
{
    if (pcb.temporary.empty() && !nameStagedIn(pcb.folder, staged, pcb.temporary)) return refusedOrFailed(errno);
    if (!nameLeadsToTarget(pcb, old)) return Commit::Changed;
    const char* temporary = pcb.temporary.c_str();
    const char* target = pcb.targetName.c_str();
#if defined(__linux__) && defined(RENAME_EXCHANGE)
    if (renameat2(pcb.folder, temporary, pcb.folder, target, RENAME_EXCHANGE) == 0) {
        if (!nameHolds(pcb, pcb.temporary, old)) {
            (void)renameat2(pcb.folder, temporary, pcb.folder, target, RENAME_EXCHANGE);
            return Commit::Changed;
        }
        unlinkat(pcb.folder, temporary, 0);
        removeFileOnEnding(-1, nullptr);
        pcb.temporary.clear();
        return Commit::Done;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno == EPERM || errno == EBUSY ? Commit::Refused : Commit::Failed;
    }
#endif
    if (renameat(pcb.folder, temporary, pcb.folder, target) == 0) {
        removeFileOnEnding(-1, nullptr);
        pcb.temporary.clear();
        return Commit::Done;
    }
    // EPERM: another user's file in a sticky folder; EBUSY: a mount point,
    // such as a single file mounted into a container.
    return errno == EPERM || errno == EBUSY ? Commit::Refused : Commit::Failed;
}

bool copyBytes(int from, int to, off_t length)
{
    std::vector<char> buffer(1 << 20);
    for (off_t done = 0; done < length;) {
        ssize_t got = pread(from, buffer.data(), buffer.size(), done);
        if (got <= 0) {
            if (got == 0) errno = EIO;  // shorter than it was
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            ssize_t wrote = pwrite(to, buffer.data() + put, static_cast<size_t>(got - put), done + put);
            if (wrote <= 0) {
                if (wrote == 0) errno = ENOSPC;
                return false;
            }
            put += wrote;
        }
        done += got;
    }
    return true;
}

#ifdef __linux__
// File systems that write every changed block anew, so that overwriting a
// file needs as much free room as the new content.
bool copiesOnWrite(int fd)
{
    struct statfs info;
    if (fstatfs(fd, &info) != 0) return true;
    constexpr long BTRFS = 0x9123683E;
    constexpr long ZFS = 0x2FC12FC1;
    constexpr long BCACHEFS = static_cast<long>(0xCA451A4E);
    const long type = static_cast<long>(info.f_type);
    return type == BTRFS || type == ZFS || type == BCACHEFS;
}
#endif

// Makes sure the file system has the room that writing `length` bytes over
// the target needs: reserved where the file system can reserve it, else
// (no fallocate, or copy-on-write, where a reservation over blocks already
// there reserves nothing) counted against its free room with a margin for
// its own bookkeeping. False with errno ENOSPC when it has not.
bool roomForCopy(int target, off_t length, const struct stat& old)
{
#ifdef __linux__
    const bool copyOnWrite = copiesOnWrite(target);
    if (!copyOnWrite && fallocate(target, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return true;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return false;
    struct statvfs room;
    if (fstatvfs(target, &room) != 0) return true;  // nothing to count with: the copy finds out
    const unsigned long long available = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
    const unsigned long long wanted = static_cast<unsigned long long>(length);
    const unsigned long long held = static_cast<unsigned long long>(old.st_blocks) * 512;
    unsigned long long needed = copyOnWrite ? wanted : wanted > held ? wanted - held : 0;
    needed += wanted / 64 + (1 << 20);  // indirect blocks, extents, checksums
    if (available >= needed) return true;
    errno = ENOSPC;
    return false;
#else
    (void)target;
    (void)length;
    (void)old;
    return true;
#endif
}

// Where the file system shares blocks between files, the target takes the
// staged file's blocks in one step, needing no room for a copy.
bool cloneOverTarget(int target, int staged, off_t length, const struct stat& old)
{
#if defined(__linux__) && defined(FICLONE)
    if (old.st_size > length) return false;  // the tail past the new end would stay until cut
    if (ioctl(target, FICLONE, staged) != 0) return false;
    return fdatasync(target) == 0;
#else
    (void)target;
    (void)staged;
    (void)length;
    (void)old;
    return false;
#endif
}

// The target's old content, read through a descriptor of its own (the
// target is open for writing only), into a file made where the staged one
// was; -1 when it cannot be read or kept.
int keepOldContent(const PcbFile& pcb, const struct stat& old)
{
    int reader = openat(pcb.folder, pcb.targetName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (reader < 0) return -1;
    if (fstat(reader, &info) != 0 || !sameFile(info, old)) {
        close(reader);
        return -1;
    }
    std::string unused;
    int copy = pcb.stagedBeside ? createStagedIn(pcb.folder, unused) : createStagedInTemporaryFolder();
    if (copy >= 0 && !unused.empty()) {  // named: gone at once, it is only held open
        unlinkat(pcb.folder, unused.c_str(), 0);
        removeFileOnEnding(-1, nullptr);
    }
    bool kept = copy >= 0 && copyBytes(reader, copy, old.st_size);
    int error = errno;
    close(reader);
    if (!kept && copy >= 0) close(copy);
    errno = error;
    return kept ? copy : -1;
}

// Writing into a file, and reserving room in it, take its file
// capabilities away, and its setuid and setgid bits from anyone without the
// privilege to keep them: what the target had is read before and given
// back after, where we may.
struct Privileges {
    mode_t mode = 0;
    bool capable = false;
    std::string capability;
};

Privileges privilegesOf(int target, const struct stat& old)
{
    Privileges held;
    held.mode = old.st_mode & 07777;
#ifdef __linux__
    held.capable = readAttribute(target, CAPABILITY, held.capability);
#else
    (void)target;
#endif
    return held;
}

void giveBack(int target, const Privileges& held)
{
    struct stat now;
    if (fstat(target, &now) == 0 && (now.st_mode & 07777) != held.mode) (void)fchmod(target, held.mode);
#ifdef __linux__
    if (held.capable) (void)fsetxattr(target, CAPABILITY, held.capability.data(), held.capability.size(), 0);
#endif
}

// The old content could not be put back: kept under a name beside the
// staged file, for the note.
void nameOldContent(const PcbFile& pcb, int oldContent, PcbFinish& finish)
{
    std::string name;
    int folder = pcb.stagedBeside ? pcb.folder : open(temporaryFolder().c_str(), FOLDER_FLAGS);
    if (folder >= 0 && nameStagedIn(folder, oldContent, name)) {
        finish.oldKeptAt = joinPath(pcb.stagedBeside ? pcb.folderPath : temporaryFolder(), name);
        removeFileOnEnding(-1, nullptr);
    }
    if (folder >= 0 && folder != pcb.folder) close(folder);
}

// Copies the complete staged file over the target's content and cuts the
// target to its length. The room is made sure of first and the old content
// kept aside, so that a disk that fails halfway gets the old content back;
// only when that fails too is the target emptied (half new and half old is
// no board), and the old content then kept under `finish.oldKeptAt`.
bool copyOverTarget(PcbFile& pcb, int staged, const struct stat& old, PcbFinish& finish)
{
    struct stat info;
    if (fstat(staged, &info) != 0) return false;
    const off_t length = info.st_size;
    const Privileges held = privilegesOf(pcb.target, old);
    if (cloneOverTarget(pcb.target, staged, length, old)) {
        giveBack(pcb.target, held);
        return true;
    }
    if (!roomForCopy(pcb.target, length, old)) return false;
    int oldContent = keepOldContent(pcb, old);
    // A file we may write but not read is copied without a way back.
    if (oldContent < 0 && errno != EACCES && errno != EPERM) return false;
    bool copied = copyBytes(staged, pcb.target, length) && ftruncate(pcb.target, length) == 0 &&
                  fdatasync(pcb.target) == 0;
    int error = errno;
    if (!copied) {
        bool restored = oldContent >= 0 && copyBytes(oldContent, pcb.target, old.st_size) &&
                        ftruncate(pcb.target, old.st_size) == 0;
        // Put back on disk too, as a finished copy is: the run reports that
        // the file holds what it held before. A flush that fails leaves it
        // no worse than unflushed.
        if (restored) (void)fdatasync(pcb.target);
        if (!restored) {
            (void)ftruncate(pcb.target, 0);
            if (oldContent >= 0) nameOldContent(pcb, oldContent, finish);
        }
    }
    giveBack(pcb.target, held);
    if (oldContent >= 0) close(oldContent);
    errno = error;
    return copied;
}

// The same, keeping the new content as well when the target is not
// restored: a name in the folder it was staged in.
void keepNewFile(PcbFile& pcb, int staged, PcbFinish& finish)
{
    int folder = pcb.stagedBeside ? pcb.folder : open(temporaryFolder().c_str(), FOLDER_FLAGS);
    if (folder < 0) return;
    std::string name = folder == pcb.folder ? pcb.temporary : std::string();
    if (name.empty() && !nameStagedIn(folder, staged, name)) name.clear();
    if (!name.empty()) {
        finish.keptAt = joinPath(folder == pcb.folder ? pcb.folderPath : temporaryFolder(), name);
        removeFileOnEnding(-1, nullptr);
        if (folder == pcb.folder) pcb.temporary.clear();
    }
    if (folder != pcb.folder) close(folder);
}

// Puts the complete staged file in the target's place: by a rename where
// that keeps the file as it was, else by the copy. The catchable signals
// wait meanwhile, so that one finds the staged file unnamed or renamed and
// the target whole; only SIGKILL or the machine stopping can cut the copy
// short. The staged file reaches the disk before either.
Commit commit(PcbFile& pcb, int staged, PcbFinish& finish)
{
    struct stat old;
    if (fstat(pcb.target, &old) != 0) return Commit::Failed;
    if (fdatasync(staged) != 0) return Commit::Unflushed;
    if (pcb.stagedBeside && old.st_nlink == 1 && carriesWhatTheTargetHas(staged, pcb.target, old)) {
        Commit renamed = renameOverTarget(pcb, staged, old);
        if (renamed != Commit::Refused) return renamed;
    }
    if (!nameLeadsToTarget(pcb, old)) return Commit::Changed;
    return copyOverTarget(pcb, staged, old, finish) ? Commit::Done : Commit::Failed;
}

bool targetIsTheBitmap(const PcbFile& pcb, FILE* bitmapFile)
{
    struct stat info;
    return pcb.folder >= 0 && fstatat(pcb.folder, pcb.targetName.c_str(), &info, 0) == 0 &&
           isTheBitmap(info, bitmapFile);
}

}  // namespace

PcbNameSeen lookAtPcbName(const char* pcbName)
{
    PcbNameSeen seen;
    seen.looked = true;
    struct stat info;
    seen.existed = lstat(pcbName, &info) == 0;
    if (seen.existed && stat(pcbName, &info) == 0) {
        seen.known = true;
        seen.device = static_cast<unsigned long long>(info.st_dev);
        seen.inode = static_cast<unsigned long long>(info.st_ino);
    }
    return seen;
}

PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb, const PcbNameSeen& seen)
{
    pcb = PcbFile{};
    // Whatever ends the run from here on finds its cleanup in place.
    catchEndingSignals();
    bool created = false;
    int fd = -1;
    if (seen.looked && (!seen.existed || seen.known)) {
        // The name was free, or the file asked about has gone meanwhile:
        // made anew, never through a link that appeared since.
        fd = seen.existed ? open(pcbName, WRITING_FLAGS) : -1;
        if (fd < 0 && (!seen.existed || errno == ENOENT)) {
            fd = createFreeName(pcbName);
            created = fd >= 0;
            // Taken meanwhile, by a link to the bitmap perhaps (/dev/fd/3
            // leads to it once it is open).
            struct stat taken;
            if (fd < 0 && errno == EEXIST)
                return stat(pcbName, &taken) == 0 && isTheBitmap(taken, bitmapFile) ? PcbOpening::IsTheBitmap
                                                                                    : PcbOpening::ChangedSinceSeen;
        }
    } else {
        fd = openForWriting(pcbName, created);
    }
    if (fd < 0) return PcbOpening::CannotCreate;
    struct stat info;
    if (fstat(fd, &info) != 0) return failWith(fd, errno);
    if (isTheBitmap(info, bitmapFile)) {
        close(fd);
        return PcbOpening::IsTheBitmap;
    }
    if (!created && seen.looked && seen.known && !isWhatWasSeen(info, seen)) {
        close(fd);
        return PcbOpening::ChangedSinceSeen;
    }
    // Opening such a name again would give a second offset into that file.
    int standard = standardStreamOf(info);
    if (standard >= 0) {
        close(fd);
        fd = fcntl(standard, F_DUPFD_CLOEXEC, 3);
        return fd >= 0 ? openDirect(fd, pcb) : PcbOpening::CannotCreate;
    }
    if (!S_ISREG(info.st_mode)) return clearNonBlocking(fd) ? openDirect(fd, pcb) : failWith(fd, errno);
    int keep = created ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    PcbOpening opening = openStaged(pcbName, fd, pcb);
    if (keep >= 0) {
        int error = errno;
        if (opening != PcbOpening::Opened) forgetCreatedName(pcbName, keep);
        close(keep);
        errno = error;
    }
    pcb.created = created;
    return opening;
}

PcbFinish finishPcbFile(PcbFile& pcb, FILE* bitmapFile, bool complete, bool removeCreated)
{
    const bool staged = pcb.mode == PcbWriteMode::Staged;
    // The staged file stays open past the stream, to be named or copied.
    int content = staged ? fcntl(fileno(pcb.stream), F_DUPFD_CLOEXEC, 0) : -1;
    bool closed = std::fflush(pcb.stream) == 0 && !std::ferror(pcb.stream);
    int error = closed ? 0 : errno;
    closed = std::fclose(pcb.stream) == 0 && closed && (!staged || content >= 0);
    if (!closed && error == 0) error = errno;
    pcb.stream = nullptr;
    const bool bitmap = staged && complete && closed && targetIsTheBitmap(pcb, bitmapFile);
    PcbFinish finish{closed, bitmap};
    finish.error = error;
    const bool committing = decidePcbLastStep(pcb.mode, complete, closed, bitmap) == PcbLastStep::Commit;
    if (committing) {
        // Another run copying into the same file waits for this one, and
        // this one for it, so that neither mixes the other's bytes in.
        while (flock(pcb.target, LOCK_EX) != 0 && errno == EINTR) {
        }
        holdOffInterrupts();
        Commit done = commit(pcb, content, finish);
        finish.written = done == Commit::Done;
        finish.changed = done == Commit::Changed;
        if (!finish.written) {
            finish.error = errno;
            if (done != Commit::Unflushed) keepNewFile(pcb, content, finish);
            errno = finish.error;
        }
    }
    if (!pcb.temporary.empty()) unlinkat(pcb.folder, pcb.temporary.c_str(), 0);
    removeFileOnEnding(-1, nullptr);
    pcb.temporary.clear();
    if (committing) allowInterrupts();
    if (staged && (!complete || !finish.written) && removeCreated && pcb.created && pcb.folder >= 0) {
        struct stat named;
        struct stat opened;
        if (fstatat(pcb.folder, pcb.targetName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            fstat(pcb.target, &opened) == 0 && sameFile(named, opened) && opened.st_size == 0)
            unlinkat(pcb.folder, pcb.targetName.c_str(), 0);
    }
    if (content >= 0) close(content);
    closeStaged(pcb);
    return finish;
}
