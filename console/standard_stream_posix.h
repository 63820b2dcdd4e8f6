// Whether a file is the one standard output or error was sent to. POSIX
// only.
#pragma once

#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

// Standard output or error when `info` is its open file (/dev/stdout, or
// the very file the shell sent it to), else -1.
inline int standardStreamOf(const struct stat& info)
{
    struct stat stream;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (fstat(fd, &stream) == 0 && stream.st_dev == info.st_dev && stream.st_ino == info.st_ino) return fd;
    return -1;
}
