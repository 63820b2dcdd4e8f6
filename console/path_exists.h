// Whether a name is taken in the file system.
#pragma once

// Returns true when a file, directory or anything else of this name exists
// (a dangling symbolic link counts too: creating the file would follow it).
bool pathExists(const char* path);
