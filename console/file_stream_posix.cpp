#include "file_stream.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "standard_stream_posix.h"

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

bool truncateStream(FILE* stream)
{
    // Standard output or error sent to a file holds the console's text as well.
    struct stat info;
    if (fstat(fileno(stream), &info) == 0 && standardStreamOf(info) >= 0) return false;
    // The conversion writes unbuffered, so nothing is left in stdio's hands
    // that a later fclose could still put into the file.
    clearerr(stream);
    bool cut = ftruncate(fileno(stream), 0) == 0;
    if (fseeko(stream, 0, SEEK_SET) != 0) cut = false;
    return cut;
}
