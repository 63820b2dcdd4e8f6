// Runs the built quillet program as a user would, for the tests of what a
// user sees: its standard output and how it ended.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct ProgramOptions {
    std::string dir;                // working directory
    std::vector<std::string> args;  // after the invocation path "quillet"
    std::string input;              // all that standard input holds (a pipe)
    bool withoutOverride = false;   // even as root, file permissions apply
    long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes, -1 for none
};

// The options of a plain run in `dir`.
ProgramOptions programIn(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& input = "");

struct ProgramRun {
    std::string out;
    bool exited = false;  // ended with an exit status, not by a signal
    int status = -1;      // the exit status as the shell sees it (0..255)
    int signal = 0;       // the signal that ended it
    bool timedOut = false;
};

struct StartedProgram {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
};

// Starts the program with every signal at its default action.
StartedProgram startProgram(const ProgramOptions& options);

// Reads its output to the end and waits for it (killing it after a minute).
ProgramRun finishProgram(StartedProgram& program);

ProgramRun runProgram(const ProgramOptions& options);

// A fresh directory that everyone may enter; removed at the end.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::string readBytes(const std::string& path);
// Length of the file, or -1 when it does not exist.
long long fileLength(const std::string& path);
