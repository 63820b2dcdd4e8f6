/*
 * Opens first and then judges the open descriptor, so that the file checked is the file read even
 * if the name changes hands in between.
 */
#include "bitmap_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* openBitmapFile(const char* name)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    int failure = 0;
    if (fstat(fd, &info) != 0) failure = errno;
    else if (S_ISDIR(info.st_mode)) failure = EISDIR;
    else if (!S_ISREG(info.st_mode)) failure = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) failure = errno;
    FILE* file = failure == 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        if (failure == 0) failure = errno;
        close(fd);
        // Put back last, because close may change errno.
        errno = failure;
    }
    return file;
}
