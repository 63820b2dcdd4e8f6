// Runs the built quillet program for the end-to-end tests: with pipes for
// standard input, output and error, or on a pseudo-terminal under a small
// job-control session that can stop and continue it like a shell.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct ProgramEnd {
    bool exited = false;  // ended with an exit status, not by a signal
    int status = -1;      // the exit status as the shell sees it (0..255)
    int signal = 0;       // the signal that ended it
    bool timedOut = false;
};

// A fresh directory for one test that everyone may enter; removed with
// everything in it at the end.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string readFile(const std::string& path);
// Length of the file, or -1 when it does not exist.
long long fileLength(const std::string& path);

struct PipedRun {
    std::string out;
    std::string err;
    ProgramEnd end;
};

struct PipedOptions {
    std::string input;              // all that standard input holds, through a pipe
    std::string argv0 = "quillet";  // the invocation path before the arguments
    bool withoutOverride = false;   // even as root, file permissions apply
    long fileSizeLimit = -1;        // RLIMIT_FSIZE in bytes, -1 for none
    std::vector<int> ignoredSignals;  // ignored at the start, as in a background job
};

// A program started on pipes and not yet finished.
struct PipedProgram {
    pid_t pid = -1;
    int in = -1;   // write end of its standard input, -1 once all is given
    int out = -1;  // read ends of its standard output and error
    int err = -1;
    std::string input;
    size_t written = 0;  // how much of `input` the program has been given
};

// Starts quillet in `dir` with `args`, every signal at its default action
// but those that `options` ignores.
// Standard input gets what a pipe holds at once; the rest while finishing.
PipedProgram startPiped(const std::string& dir, const std::vector<std::string>& args,
                        const PipedOptions& options);

// Gives the rest of the input, reads both outputs to their end and waits for
// the program (killing it after a minute).
PipedRun finishPiped(PipedProgram& program);

PipedRun runPiped(const std::string& dir, const std::vector<std::string>& args,
                  const PipedOptions& options);

// Runs quillet in `dir` with `args` after the invocation path `argv0`;
// `input` is all that standard input holds, through a pipe.
PipedRun runPiped(const std::string& dir, const std::vector<std::string>& args,
                  const std::string& input = "", const std::string& argv0 = "quillet");

// What the session leader reports: the program stopped or ended, with the
// terminal's settings at that moment.
struct SessionEvent {
    char kind = 0;  // 'R' ready (program started), 'S' stopped, 'E' ended
    pid_t program = -1;
    int waitStatus = 0;
    termios settings{};
};

struct TerminalRun {
    int master = -1;
    int events = -1;
    int commands = -1;
    pid_t leader = -1;
    pid_t program = -1;
    termios initial{};   // the terminal's settings before the program started
    std::string output;  // what the terminal showed so far, CR LF made LF
    std::string pending; // raw bytes not yet turned into output
    bool finished = false;
    ~TerminalRun();
};

// Starts quillet in `dir` on a new pseudo-terminal as the foreground job of
// its own session, every signal at its default action but `ignoredSignals`.
// The run must not be copied.
void startOnTerminal(TerminalRun& run, const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<int>& ignoredSignals = {});

// Waits (a few seconds at most) until the terminal has shown `text`.
bool waitForOutput(TerminalRun& run, const std::string& text);

// Waits until the terminal is in key mode: not canonical, no echo.
bool waitForKeyMode(TerminalRun& run);

void typeOnTerminal(TerminalRun& run, const std::string& keys);

// The next report of the session leader; kind 0 when none came in time.
SessionEvent nextEvent(TerminalRun& run);

// Gives the stopped program the terminal back and continues it (fg).
void continueInForeground(TerminalRun& run);

struct TerminalEnd {
    ProgramEnd end;
    termios settings{};  // the terminal's settings after the program ended
};

// Reads the terminal until the program has ended and reports how it ended.
TerminalEnd finishOnTerminal(TerminalRun& run);

bool sameTerminalSettings(const termios& a, const termios& b);
