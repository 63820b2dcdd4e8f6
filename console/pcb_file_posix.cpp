#include "pcb_file.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/random.h>
#include <sys/xattr.h>
#endif

#include "interrupt_cleanup.h"
#include "standard_stream_posix.h"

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

// An existing file is opened without O_CREAT, which the system refuses on
// another user's file in a world-writable sticky folder; a new name is
// created. O_NONBLOCK makes a FIFO without a reader fail with ENXIO
// instead of waiting for one.
int openForWriting(const char* name)
{
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = open(name, flags);
    if (fd < 0 && errno == ENOENT) fd = open(name, flags | O_CREAT, 0666);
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
// .pcb, so nothing takes a stray one for a board.
int createNamedIn(int folder, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = TEMPORARY_PATTERN;
        withRandomEnd(name);
        int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    const char* variable = std::getenv("TMPDIR");
    std::string folder = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !lacksUnnamedFiles(errno)) return fd;
#endif
    std::string name = folder + "/" + TEMPORARY_PATTERN;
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

// `fd` is the target, open for writing; the staged file goes beside it
// (the folder of the name with its links resolved) or, where that folder
// takes no new files, into the temporary folder.
PcbOpening openStaged(const char* pcbName, int fd, PcbFile& pcb)
{
    pcb.mode = PcbWriteMode::Staged;
    pcb.target = fd;
    char* resolved = realpath(pcbName, nullptr);
    if (resolved == nullptr || !clearNonBlocking(fd)) {
        int error = errno;
        std::free(resolved);
        closeStaged(pcb);
        errno = error;
        return PcbOpening::CannotCreate;
    }
    std::string path = resolved;
    std::free(resolved);
    size_t slash = path.find_last_of('/');
    std::string folderPath = slash == 0 ? "/" : path.substr(0, slash);
    pcb.targetName = path.substr(slash + 1);
    pcb.folder = open(folderPath.c_str(), FOLDER_FLAGS);
    int staged = pcb.folder >= 0 ? createStagedIn(pcb.folder, pcb.temporary) : -1;
    int error = errno;
    if (staged < 0 && refusesNewFiles(error)) {
        if (pcb.folder >= 0) close(pcb.folder);
        pcb.folder = -1;
        staged = createStagedInTemporaryFolder();
        // What then fails is the temporary folder, not the PCB file.
        if (staged < 0) error = errno;
    }
    if (staged >= 0) pcb.stream = fdopen(staged, "wb");
    if (pcb.stream == nullptr) {
        if (staged >= 0) error = errno;
        if (!pcb.temporary.empty()) unlinkat(pcb.folder, pcb.temporary.c_str(), 0);
        if (staged >= 0) close(staged);
        closeStaged(pcb);
        pcb.temporary.clear();
        errno = error;
        return PcbOpening::CannotCreate;
    }
    if (!pcb.temporary.empty()) pcb.temporaryPath = folderPath + "/" + pcb.temporary;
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
           (info.st_mode & 07777) == (old.st_mode & 07777);
}

enum class Renaming { Renamed, Refused, Failed };

// A full disk or a broken one is a failure; anything else that keeps the
// file from being named or renamed leaves the copy over the target.
Renaming refusedOrFailed(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EIO ? Renaming::Failed : Renaming::Refused;
}

// Names an unnamed staged file in the target's folder.
bool nameStaged(PcbFile& pcb, int staged)
{
#ifndef __linux__
    (void)pcb;
    (void)staged;
    errno = ENOTSUP;  // unnamed files are Linux's: never reached elsewhere
    return false;
#else
    const std::string procPath = "/proc/self/fd/" + std::to_string(staged);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TEMPORARY_PATTERN;
        withRandomEnd(name);
        // AT_EMPTY_PATH asks for a privilege; the /proc link does not.
        if (linkat(staged, "", pcb.folder, name.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST &&
             linkat(AT_FDCWD, procPath.c_str(), pcb.folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
            pcb.temporary = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
#endif
}

Renaming renameOverTarget(PcbFile& pcb, int staged)
{
    if (pcb.temporary.empty() && !nameStaged(pcb, staged)) return refusedOrFailed(errno);
    if (renameat(pcb.folder, pcb.temporary.c_str(), pcb.folder, pcb.targetName.c_str()) == 0) {
        pcb.temporary.clear();
        return Renaming::Renamed;
    }
    // EPERM: another user's file in a sticky folder; EBUSY: a mount point,
    // such as a single file mounted into a container.
    return errno == EPERM || errno == EBUSY ? Renaming::Refused : Renaming::Failed;
}

bool copyBytes(int from, int to, off_t length)
{
    std::vector<char> buffer(1 << 20);
    for (off_t done = 0; done < length;) {
        ssize_t got = pread(from, buffer.data(), buffer.size(), done);
        if (got <= 0) return false;
        for (ssize_t put = 0; put < got;) {
            ssize_t wrote = pwrite(to, buffer.data() + put, static_cast<size_t>(got - put), done + put);
            if (wrote <= 0) return false;
            put += wrote;
        }
        done += got;
    }
    return true;
}

// Copies the complete staged file over the target's content and cuts the
// target to its length.
bool copyOverTarget(int target, int staged)
{
    struct stat info;
    if (fstat(staged, &info) != 0) return false;
    // The room is taken first where the file system can, so that a full
    // disk stops the copy before it begins.
#ifdef __linux__
    if (fallocate(target, FALLOC_FL_KEEP_SIZE, 0, info.st_size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return false;
#endif
    bool copied = copyBytes(staged, target, info.st_size) && ftruncate(target, info.st_size) == 0;
    // Half new and half old is no board.
    if (!copied) (void)ftruncate(target, 0);
    return copied;
}

// Puts the complete staged file in the target's place: by a rename where
// that keeps the file as it was, else by the copy. The catchable signals
// wait meanwhile, so that one finds the staged file unnamed or renamed and
// the target whole; only SIGKILL or the machine stopping can cut the copy
// short.
bool commit(PcbFile& pcb, int staged)
{
    struct stat old;
    if (fstat(pcb.target, &old) != 0) return false;
    if (pcb.folder >= 0 && old.st_nlink == 1 && carriesWhatTheTargetHas(staged, pcb.target, old)) {
        Renaming renaming = renameOverTarget(pcb, staged);
        if (renaming != Renaming::Renamed && !pcb.temporary.empty() && pcb.temporaryPath.empty()) {
            unlinkat(pcb.folder, pcb.temporary.c_str(), 0);  // named just now
            pcb.temporary.clear();
        }
        if (renaming != Renaming::Refused) return renaming == Renaming::Renamed;
    }
    return copyOverTarget(pcb.target, staged);
}

bool targetIsTheBitmap(const PcbFile& pcb, FILE* bitmapFile)
{
    struct stat info;
    return pcb.folder >= 0 && fstatat(pcb.folder, pcb.targetName.c_str(), &info, 0) == 0 &&
           isTheBitmap(info, bitmapFile);
}

}  // namespace

PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb)
{
    pcb = PcbFile{};
    int fd = openForWriting(pcbName);
    if (fd < 0) return PcbOpening::CannotCreate;
    struct stat info;
    if (fstat(fd, &info) != 0) return failWith(fd, errno);
    if (isTheBitmap(info, bitmapFile)) {
        close(fd);
        return PcbOpening::IsTheBitmap;
    }
    // Opening such a name again would give a second offset into that file.
    int standard = standardStreamOf(info);
    if (standard >= 0) {
        close(fd);
        fd = fcntl(standard, F_DUPFD_CLOEXEC, 3);
        return fd >= 0 ? openDirect(fd, pcb) : PcbOpening::CannotCreate;
    }
    if (!S_ISREG(info.st_mode)) return clearNonBlocking(fd) ? openDirect(fd, pcb) : failWith(fd, errno);
    return openStaged(pcbName, fd, pcb);
}

PcbFinish finishPcbFile(PcbFile& pcb, FILE* bitmapFile, bool complete)
{
    const bool staged = pcb.mode == PcbWriteMode::Staged;
    // The staged file stays open past the stream, to be named or copied.
    int content = staged ? fcntl(fileno(pcb.stream), F_DUPFD_CLOEXEC, 0) : -1;
    bool closed = std::fflush(pcb.stream) == 0 && !std::ferror(pcb.stream);
    closed = std::fclose(pcb.stream) == 0 && closed && (!staged || content >= 0);
    pcb.stream = nullptr;
    const bool bitmap = staged && complete && closed && targetIsTheBitmap(pcb, bitmapFile);
    PcbFinish finish{closed, bitmap};
    const bool committing = decidePcbLastStep(pcb.mode, complete, closed, bitmap) == PcbLastStep::Commit;
    if (committing) {
        holdOffInterrupts();
        finish.written = commit(pcb, content);
    }
    if (!pcb.temporary.empty()) unlinkat(pcb.folder, pcb.temporary.c_str(), 0);
    pcb.temporary.clear();
    if (committing) allowInterrupts();
    if (content >= 0) close(content);
    closeStaged(pcb);
    return finish;
}
