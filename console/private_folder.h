// A folder of the program's own in the temporary folder, for another
// program to work in with fixed file names, and that program run there.
// Whatever ends the run, the folder goes with the files it may hold, and
// the other program with it. POSIX only.
#pragma once

#include <string>
#include <vector>

struct PrivateFolder {
    std::string path;  // empty when there is none
    int fd = -1;
    const char* const* names = nullptr;  // the files it may hold, ending in nullptr
};

// Makes the folder (mode 0700, in TMPDIR or /tmp, named `prefix` and six
// random characters) and has the catchable ending signals remove it with
// `names`, which must outlive it. False with errno set.
bool makePrivateFolder(const char* prefix, const char* const* names, PrivateFolder& folder);

// Removes the files and the folder, and stops the signals doing so.
void removePrivateFolder(PrivateFolder& folder);

// Writes `content` as the file `name` in the folder (mode 0600). False with errno set.
bool writeFileIn(const PrivateFolder& folder, const char* name, const std::string& content);

// Reads the whole file `name` of the folder. False with errno set.
bool readFileIn(const PrivateFolder& folder, const char* name, std::string& content);

// Whether an executable of this name is on PATH.
bool isOnPath(const char* program);

// Runs command[0] (looked up on PATH) in the folder with `input` on its
// standard input and its standard output and error into the file `logName`
// there, and waits for it. A catchable ending signal meanwhile kills it
// first. Returns the wait status, or -1 when it could not be started
// (errno set).
int runInFolder(const PrivateFolder& folder, const std::vector<std::string>& command, const std::string& input,
                const char* logName);
