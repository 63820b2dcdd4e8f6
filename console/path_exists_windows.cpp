#include "path_exists.h"

#include <windows.h>

bool pathExists(const char* path)
{
    // GetFileAttributes looks at a symbolic link itself, not at its target,
    // so a dangling link counts as taken, as it does on POSIX.
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
        return false;
    default:
        // Something is there that cannot be looked at (a file held open
        // without sharing, a name in a directory we may not read): taken.
        return true;
    }
}
