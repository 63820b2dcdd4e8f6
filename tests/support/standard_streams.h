// Test programs may be started with a standard stream closed (a CI runner
// with no input). Its number would then be lent to the next file or pipe
// that a test opens, and the test's own dup2 calls onto 0, 1 and 2 would
// take that away again.
#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

// Puts /dev/null on every closed standard stream.
inline void keepStandardStreamsOpen()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && open("/dev/null", O_RDWR) != fd) std::abort();
}
