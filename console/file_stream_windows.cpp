#include "file_stream.h"

#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

int64_t streamLength(FILE* stream)
{
    struct _stat64 info;
    if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool seekStream(FILE* stream, int64_t offset)
{
    if (offset < 0) return false;
    return _fseeki64(stream, offset, SEEK_SET) == 0;
}

bool truncateStream(FILE* stream)
{
    // Seeking first hands anything stdio still holds to the file, so the cut
    // is final and a later fclose has nothing left to put into it.
    bool cut = _fseeki64(stream, 0, SEEK_SET) == 0;
    if (_chsize_s(_fileno(stream), 0) != 0) cut = false;
    clearerr(stream);
    return cut;
}
