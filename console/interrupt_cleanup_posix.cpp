#include "interrupt_cleanup.h"

#include <csignal>
#include <unistd.h>

namespace {

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int ENDING_COUNT = sizeof endingSignals / sizeof endingSignals[0];

volatile sig_atomic_t pcbDescriptor = -1;
bool armed = false;
struct sigaction savedEnding[ENDING_COUNT];
struct sigaction savedFileSize;

// Runs on the program's only thread, between two of its system calls, so no
// write to the file can follow the cut. Only async-signal-safe calls.
void onEndingSignal(int signal)
{
    int fd = pcbDescriptor;
    if (fd >= 0) (void)ftruncate(fd, 0);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // The signal is blocked while this handler runs; it takes its default
    // action the moment the handler returns.
    raise(signal);
}

}  // namespace

void armInterruptCleanup(FILE* pcbFile)
{
    if (armed) return;
    pcbDescriptor = fileno(pcbFile);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : endingSignals) sigaddset(&action.sa_mask, signal);
    for (int k = 0; k < ENDING_COUNT; ++k) {
        sigaction(endingSignals[k], nullptr, &savedEnding[k]);
        if (savedEnding[k].sa_handler != SIG_IGN) sigaction(endingSignals[k], &action, nullptr);
    }
    // Past the limit write() then fails with EFBIG, as on a full disk.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &savedFileSize);
    armed = true;
}

void disarmInterruptCleanup()
{
    if (!armed) return;
    for (int k = 0; k < ENDING_COUNT; ++k) sigaction(endingSignals[k], &savedEnding[k], nullptr);
    sigaction(SIGXFSZ, &savedFileSize, nullptr);
    pcbDescriptor = -1;
    armed = false;
}
