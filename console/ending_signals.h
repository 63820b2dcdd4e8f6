// The signals that end the program at the user's or the system's word
// (Ctrl-C, a kill, a hang-up, Ctrl-\, the user signals, the timers, the CPU
// limit, a power failure) and the ones a fault raises (an abort, a bad
// memory access, a bad instruction, a trap). One handler serves them all
// for the whole run: before the program ends by the signal it ends the
// child it waits for, removes the files it was told to and puts the
// terminal back, as far as the key reader, the PCB file and the interrupt
// cleanup have asked for that. POSIX only.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <termios.h>

inline constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
                                         SIGPWR,
#endif
                                         SIGABRT, SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP,
                                         SIGSYS};

// Every catchable signal waits while one lives: for telling the handler of
// a file or a child just made, so that no signal finds the one without the
// other, and for the setters below, so that the handler never sees half a
// setting. Nests.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Installs the handler for every ending signal that is not ignored (a
// background job's ignored Ctrl-C stays ignored) with all of them and
// SIGTSTP blocked while it runs. Only the first call does anything, so the
// key reader, the PCB file and the cleanup can all ask for it in any order.
void catchEndingSignals();

// While set, the handler puts these settings back on standard input, a
// terminal; nullptr for none. The settings must outlive the setting.
void restoreTerminalOnEnding(const termios* settings);

// While set, the handler unlinks `name` (a temporary file of ours, at most
// 63 bytes, copied) in the folder `folder` (an open descriptor, or AT_FDCWD
// for a name relative to the working folder). nullptr for none.
void removeFileOnEnding(int folder, const char* name);

// While set, the handler unlinks each of `names` (a list ending in nullptr
// that must outlive the setting) in the folder open as `folder`, then
// removes the folder `path` itself. nullptr for none.
void removeFolderOnEnding(int folder, const char* path, const char* const* names);

// While set (> 0), the handler kills this child and waits for it to end,
// before it removes any file, so that nothing writes to them afterwards.
void endChildOnEnding(pid_t child);

// For a handler, once it has tidied up: gives `signal` its default action
// again and raises it. The signal is blocked while its handler runs, so the
// default action (ending or stopping the program) follows as soon as the
// handler returns or the signal is unblocked. Async-signal-safe.
void takeDefaultAction(int signal);
