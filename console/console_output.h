// Console text as the program prints it, byte for byte on every platform.
#pragma once

#ifdef _WIN32
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#endif

// Makes "\n" stay a single byte on standard output and standard error, on
// the console (which starts a new line for it) as in a file or pipe. Call it
// before anything is printed; POSIX needs nothing.
inline void prepareConsoleOutput()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}
