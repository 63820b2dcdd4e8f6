// Running a program on a pseudo-terminal as the foreground job of its own
// session, under a small session leader that stops and continues it as a
// shell's job control does, and typing at it as a person would.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "program_run.h"

// What the session leader reports: the program started, stopped or ended,
// with the terminal's settings at that moment.
struct SessionEvent {
    char kind = 0;  // 'R' ready (program started), 'S' stopped, 'E' ended
    pid_t program = -1;
    int waitStatus = 0;
    termios settings{};
};

struct TerminalSession {
    // Set before the start: the text without the cursor sequences and
    // carriage returns of wine's console (see wine_program.h).
    bool wineConsole = false;

    int master = -1;
    int events = -1;
    int commands = -1;
    pid_t leader = -1;
    pid_t program = -1;
    bool started = false;
    std::chrono::steady_clock::time_point deadline;
    termios initial{};   // the terminal's settings before the program started
    termios final{};     // and after it ended
    std::string raw;     // every byte the terminal showed
    std::string output;  // the same as text: CR LF made LF
    size_t searchFrom = 0;  // where waitForOutput looks next
    bool finished = false;

    TerminalSession() = default;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();
};

// Starts command[0] (a path, or a name looked up on PATH) with the rest of
// `command` as its arguments on a new pseudo-terminal; of the options only
// the directory, argv0, the ignored signals and the time limit apply.
void startOnTerminal(TerminalSession& session, const std::vector<std::string>& command,
                     const RunOptions& options = {});

// Waits until the terminal has shown `text` after what the previous call
// found; false when the program ended or its time was up first.
bool waitForOutput(TerminalSession& session, const std::string& text);

// Waits until the terminal is in key mode: not canonical, no echo.
bool waitForKeyMode(TerminalSession& session);

void typeOnTerminal(TerminalSession& session, const std::string& keys);

// The next report of the session leader; kind 0 when none came in time.
SessionEvent nextEvent(TerminalSession& session);

// Gives the stopped program the terminal back and continues it (fg).
void continueInForeground(TerminalSession& session);

// Reads the terminal until the program has ended and reports how it ended
// (`out` is what the terminal showed); the settings it left are in `final`.
ProgramRun finishOnTerminal(TerminalSession& session);

bool sameTerminalSettings(const termios& a, const termios& b);
