#include "file_stream.h"

#include <initializer_list>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

int64_t streamLength(FILE* stream)
{
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool seekStream(FILE* stream, int64_t offset)
{
    if (offset < 0) return false;
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

namespace {

// Standard output or error sent to a file holds the console's text as well.
bool isAStandardStream(int fd)
{
    struct stat info;
    struct stat stream;
    if (fstat(fd, &info) != 0) return false;
    for (int standard : {STDOUT_FILENO, STDERR_FILENO})
        if (fstat(standard, &stream) == 0 && stream.st_dev == info.st_dev && stream.st_ino == info.st_ino)
            return true;
    return false;
}

}  // namespace

bool truncateStream(FILE* stream)
{
    if (isAStandardStream(fileno(stream))) return false;
    // The conversion writes unbuffered, so nothing is left in stdio's hands
    // that a later fclose could still put into the file.
    clearerr(stream);
    bool cut = ftruncate(fileno(stream), 0) == 0;
    if (fseeko(stream, 0, SEEK_SET) != 0) cut = false;
    return cut;
}
