// The signals that end the program at the user's or the system's word
// (Ctrl-C, a kill, a hang-up, Ctrl-\), for code that must tidy up before the
// program ends by one of them. POSIX only.
#pragma once

#include <csignal>

inline constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
inline constexpr int ENDING_SIGNAL_COUNT = sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0];

// The actions that catchEndingSignals replaced.
struct EndingSignalActions {
    struct sigaction saved[ENDING_SIGNAL_COUNT];
};

// Installs `handler` for every ending signal that was not ignored (an ignored
// Ctrl-C stays ignored), with all of them and SIGTSTP blocked while it runs.
void catchEndingSignals(void (*handler)(int), EndingSignalActions& saved);

// Puts back the actions that catchEndingSignals replaced.
void restoreEndingSignals(const EndingSignalActions& saved);

// For a handler, once it has tidied up: gives `signal` its default action
// again and raises it. The signal is blocked while its handler runs, so the
// default action (ending or stopping the program) follows as soon as the
// handler returns or the signal is unblocked. Async-signal-safe.
void takeDefaultAction(int signal);
