/*
 * Asks lstat, which finds a link itself without following it.
 */
#include "path_exists.h"

#include <sys/stat.h>

bool pathExists(const char* path)
{
    struct stat info;
    return lstat(path, &info) == 0;
}
