#include "interrupt_cleanup.h"

#include <csignal>

#include "ending_signals.h"

namespace {

bool armed = false;
sigset_t maskBeforeHold;
struct sigaction savedFileSize;
struct sigaction savedBrokenPipe;

void ignore(int signal, struct sigaction& saved)
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, &saved);
}

}  // namespace

void armInterruptCleanup(const PcbFile&)
{
    if (armed) return;
    // The PCB file tells the handler of its staged file's name itself.
    catchEndingSignals();
    // Past the limit write() then fails with EFBIG, as on a full disk; into
    // a pipe without a reader with EPIPE.
    ignore(SIGXFSZ, savedFileSize);
    ignore(SIGPIPE, savedBrokenPipe);
    armed = true;
}

void disarmInterruptCleanup()
{
    if (!armed) return;
    removeFileOnEnding(-1, nullptr);
    sigaction(SIGXFSZ, &savedFileSize, nullptr);
    sigaction(SIGPIPE, &savedBrokenPipe, nullptr);
    armed = false;
}

void holdOffInterrupts()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &maskBeforeHold);
}

void allowInterrupts() { sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr); }
