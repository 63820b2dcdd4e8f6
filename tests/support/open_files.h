// The files a running program holds open, as /proc shows them: for tests
// that watch what it writes into a file that has no name.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct OpenFile {
    int descriptor;
    std::string path;    // /proc/<pid>/fd/<descriptor>: opens the very file
    std::string target;  // what the link reads, " (deleted)" at the end when unnamed
};

// Empty when the program has ended or may not be looked at.
std::vector<OpenFile> openFilesOf(pid_t pid);

// After SIGSTOP, which kill() only sends: waits until the program has
// stopped (or ended), so that it writes nothing more.
void waitUntilStopped(pid_t pid);
