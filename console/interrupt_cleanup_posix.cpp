#include "interrupt_cleanup.h"

#include <csignal>

#include "ending_signals.h"

namespace {

bool armed = false;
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

void armInterruptCleanup(const PcbFile& pcb)
{
    if (armed) return;
    catchEndingSignals();
    if (pcb.mode == PcbWriteMode::Replace) removeFileOnEnding(pcb.temporary.c_str());
    if (pcb.mode == PcbWriteMode::InPlace) emptyFileOnEnding(fileno(pcb.stream));
    // Past the limit write() then fails with EFBIG, as on a full disk; into
    // a pipe without a reader with EPIPE.
    ignore(SIGXFSZ, savedFileSize);
    ignore(SIGPIPE, savedBrokenPipe);
    armed = true;
}

void disarmInterruptCleanup()
{
    if (!armed) return;
    removeFileOnEnding(nullptr);
    emptyFileOnEnding(-1);
    sigaction(SIGXFSZ, &savedFileSize, nullptr);
    sigaction(SIGPIPE, &savedBrokenPipe, nullptr);
    armed = false;
}
