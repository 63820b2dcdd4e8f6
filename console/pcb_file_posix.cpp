#include "pcb_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isTheBitmap(const struct stat& info, FILE* bitmapFile)
{
    struct stat bitmap;
    return fstat(fileno(bitmapFile), &bitmap) == 0 && sameFile(info, bitmap);
}

// /dev/stdout or /dev/fd/1 asks for the stream itself, even when the shell
// sent standard output to a regular file: that file is written directly.
bool isAStandardStream(const struct stat& info)
{
    struct stat stream;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (fstat(fd, &stream) == 0 && sameFile(info, stream)) return true;
    return false;
}

// The dot in front keeps it out of plain listings; the name never ends in
// .pcb, so nothing takes a stray one for a board.
std::string temporaryPattern(const std::string& target)
{
    size_t slash = target.find_last_of('/');
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".quillet-XXXXXX";
}

// A new file in the target's directory, created exclusively, with the
// target's permissions (and owner, as far as we may give it).
bool createTemporary(const std::string& target, const struct stat& info, PcbFile& pcb)
{
    std::string name = temporaryPattern(target);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    if ((info.st_uid != geteuid() || info.st_gid != getegid()) && fchown(fd, info.st_uid, info.st_gid) != 0)
        (void)fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    FILE* stream = fchmod(fd, info.st_mode & 07777) == 0 ? fdopen(fd, "wb") : nullptr;
    if (stream == nullptr) {
        unlink(name.c_str());
        close(fd);
        return false;
    }
    pcb.stream = stream;
    pcb.mode = PcbWriteMode::Replace;
    pcb.target = target;
    pcb.temporary = name;
    return true;
}

bool createTemporaryBeside(const char* pcbName, const struct stat& info, PcbFile& pcb)
{
    char* resolved = realpath(pcbName, nullptr);
    if (resolved == nullptr) return false;
    bool created = createTemporary(resolved, info, pcb);
    std::free(resolved);
    return created;
}

PcbOpening failWith(int fd, int error)
{
    close(fd);
    errno = error;
    return PcbOpening::CannotCreate;
}

}  // namespace

PcbOpening openPcbFile(const char* pcbName, FILE* bitmapFile, PcbFile& pcb)
{
    pcb = PcbFile{};
    // Without O_TRUNC an existing file keeps its content; O_NONBLOCK makes a
    // FIFO without a reader fail with ENXIO instead of waiting for one.
    int fd = open(pcbName, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return PcbOpening::CannotCreate;
    struct stat info;
    if (fstat(fd, &info) != 0) return failWith(fd, errno);
    if (isTheBitmap(info, bitmapFile)) {
        close(fd);
        return PcbOpening::IsTheBitmap;
    }
    const bool regular = S_ISREG(info.st_mode) && !isAStandardStream(info);
    if (regular && createTemporaryBeside(pcbName, info, pcb)) {
        close(fd);
        return PcbOpening::Opened;
    }
    if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return failWith(fd, errno);
    pcb.mode = regular ? PcbWriteMode::InPlace : PcbWriteMode::Direct;
    pcb.stream = fdopen(fd, "wb");
    if (pcb.stream == nullptr) return failWith(fd, errno);
    return PcbOpening::Opened;
}

bool closePcbStream(PcbFile& pcb)
{
    if (pcb.mode == PcbWriteMode::InPlace) pcb.spareDescriptor = dup(fileno(pcb.stream));
    bool flushed = std::fflush(pcb.stream) == 0 && !std::ferror(pcb.stream);
    bool closed = std::fclose(pcb.stream) == 0;
    pcb.stream = nullptr;
    return flushed && closed;
}

bool targetIsTheBitmap(const PcbFile& pcb, FILE* bitmapFile)
{
    struct stat info;
    return stat(pcb.target.c_str(), &info) == 0 && isTheBitmap(info, bitmapFile);
}

bool renameOverTarget(PcbFile& pcb)
{
    if (rename(pcb.temporary.c_str(), pcb.target.c_str()) != 0) return false;
    pcb.temporary.clear();
    return true;
}

void removeTemporary(PcbFile& pcb)
{
    if (!pcb.temporary.empty()) unlink(pcb.temporary.c_str());
    pcb.temporary.clear();
}

void emptyInPlace(PcbFile& pcb)
{
    if (pcb.spareDescriptor >= 0) (void)ftruncate(pcb.spareDescriptor, 0);
}

void releasePcbFile(PcbFile& pcb)
{
    if (pcb.spareDescriptor >= 0) close(pcb.spareDescriptor);
    pcb.spareDescriptor = -1;
}
