#include "interrupt_cleanup.h"

#include <csignal>
#include <unistd.h>

#include "ending_signals.h"

namespace {

volatile sig_atomic_t pcbDescriptor = -1;
bool armed = false;
EndingSignalActions savedEnding;
struct sigaction savedFileSize;

// Runs on the program's only thread, between two of its system calls, so no
// write to the file can follow the cut. Only async-signal-safe calls.
void onEndingSignal(int signal)
{
    int fd = pcbDescriptor;
    if (fd >= 0) (void)ftruncate(fd, 0);
    takeDefaultAction(signal);
}

}  // namespace

void armInterruptCleanup(FILE* pcbFile)
{
    if (armed) return;
    pcbDescriptor = fileno(pcbFile);
    catchEndingSignals(onEndingSignal, savedEnding);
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
    restoreEndingSignals(savedEnding);
    sigaction(SIGXFSZ, &savedFileSize, nullptr);
    pcbDescriptor = -1;
    armed = false;
}
