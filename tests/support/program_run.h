// Running a program from a test as a shell or a script would: with its
// standard input, output and error on pipes and no other descriptor open,
// every signal at its default action, in a directory of the test's choosing
// and within a time limit.
// The same result type serves the runs on a pseudo-terminal
// (terminal_session.h) and under wine (wine_program.h).
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// How a run ended and what it printed.
struct ProgramRun {
    bool started = false;   // false when it could not be started at all
    bool exited = false;    // ended with an exit status, not by a signal
    int status = -1;        // the exit status (0..255) when it exited
    int signal = 0;         // the signal that ended it
    bool timedOut = false;  // killed when its time was up
    std::string out;        // standard output (on a terminal: what it showed)
    std::string err;        // standard error, when it has a pipe of its own
};

// The status as a shell shows it: the exit status, or 128 + the signal.
int shellStatus(const ProgramRun& run);

// Generous: a run may be a conversion of many megabytes under the
// sanitizers, or wine's first start.
constexpr std::chrono::seconds RUN_TIME_LIMIT{120};

struct RunOptions {
    std::string directory = ".";    // where the program runs
    std::string input;              // all that standard input holds, through a pipe
    std::string argv0;              // the invocation path it is told; empty for command[0]
    bool errorsIntoOutput = false;  // standard error joins standard output, as 2>&1 does
    bool withoutOverride = false;   // even as root, file permissions apply
    long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes, -1 for none
    std::vector<int> ignoredSignals;  // ignored at the start, as in a background job
    std::vector<std::string> environment;  // NAME=value added to the program's environment
    std::string outputFile;  // standard output sent to this file instead, as > file does
    std::string errorFile;   // standard error likewise, as 2> file does
    // The user, primary group and other groups it runs as (from root, as
    // setpriv --reuid --regid --groups would start it); -1 for the runner's own.
    int user = -1;
    int group = -1;
    std::vector<int> groups;
    std::chrono::seconds timeLimit = RUN_TIME_LIMIT;  // then it is killed
};

// The usual options: where the program runs and what standard input holds.
RunOptions runIn(const std::string& directory, const std::string& input = "");

// A program started on pipes and not yet finished.
struct PipedProgram {
    pid_t pid = -1;
    int in = -1;   // write end of its standard input, -1 once all is given
    int out = -1;  // read ends of its standard output and error
    int err = -1;
    std::string input;
    size_t written = 0;  // how much of `input` the program has been given
    bool started = false;
    std::chrono::steady_clock::time_point deadline;
};

// Starts command[0] (a path, or a name looked up on PATH) with the rest of
// `command` as its arguments. Standard input gets what a pipe holds at once,
// the rest while the outputs are read, so a long input cannot deadlock
// against a program that writes before it reads.
PipedProgram startPiped(const std::vector<std::string>& command, const RunOptions& options = {});

// Gives the rest of the input, reads both outputs to their end and waits for
// the program, killing it when its time is up.
ProgramRun finishPiped(PipedProgram& program);

ProgramRun runPiped(const std::vector<std::string>& command, const RunOptions& options = {});

// For the terminal session: the child's part of starting a program, from
// the working directory to exec. Tells a failure before exec by one byte on
// `failed` (a close-on-exec pipe) and ends the child.
[[noreturn]] void execProgram(const std::vector<std::string>& command, const RunOptions& options,
                              int failed);

// Whether the program got as far as exec: reads the child's end of that pipe.
bool programStarted(int failed);

// What waitpid reported, in a result.
void recordWaitStatus(ProgramRun& run, int waitStatus);

// waitpid for `pid`, again when a signal interrupts it; the wait status.
int waitForChild(pid_t pid);

// Milliseconds until `deadline`, 0 once it has passed: a timeout for poll.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline);

// Closes `fd` unless it is -1 already, and sets it to -1.
void closeFd(int& fd);
