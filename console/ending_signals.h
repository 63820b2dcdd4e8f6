// The signals that end the program at the user's or the system's word
// (Ctrl-C, a kill, a hang-up, Ctrl-\, the user signals, the timers, the CPU
// limit). One handler serves them all for the whole run: before the program
// ends by the signal it puts the terminal back and removes the PCB file's
// named staged file, as far as the key reader and the interrupt cleanup
// have asked for that. POSIX only.
#pragma once

#include <csignal>
#include <termios.h>

inline constexpr int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// Installs the handler for every ending signal that is not ignored (a
// background job's ignored Ctrl-C stays ignored) with all of them and
// SIGTSTP blocked while it runs. Only the first call does anything, so the
// key reader and the cleanup can both ask for it in either order.
void catchEndingSignals();

// While set, the handler puts these settings back on standard input, a
// terminal; nullptr for none. The settings must outlive the setting.
void restoreTerminalOnEnding(const termios* settings);

// While set, the handler unlinks this file (a temporary one of ours); the
// path must outlive the setting. nullptr for none.
void removeFileOnEnding(const char* path);

// For a handler, once it has tidied up: gives `signal` its default action
// again and raises it. The signal is blocked while its handler runs, so the
// default action (ending or stopping the program) follows as soon as the
// handler returns or the signal is unblocked. Async-signal-safe.
void takeDefaultAction(int signal);
