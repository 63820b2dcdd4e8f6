#include "ending_signals.h"

void catchEndingSignals(void (*handler)(int), EndingSignalActions& saved)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int signal : ENDING_SIGNALS) sigaddset(&action.sa_mask, signal);
    sigaddset(&action.sa_mask, SIGTSTP);
    action.sa_flags = SA_RESTART;
    for (int k = 0; k < ENDING_SIGNAL_COUNT; ++k) {
        sigaction(ENDING_SIGNALS[k], nullptr, &saved.saved[k]);
        if (saved.saved[k].sa_handler != SIG_IGN) sigaction(ENDING_SIGNALS[k], &action, nullptr);
    }
}

void restoreEndingSignals(const EndingSignalActions& saved)
{
    for (int k = 0; k < ENDING_SIGNAL_COUNT; ++k)
        sigaction(ENDING_SIGNALS[k], &saved.saved[k], nullptr);
}

void takeDefaultAction(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
