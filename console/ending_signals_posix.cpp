#include "ending_signals.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool caught = false;
const termios* volatile terminalToRestore = nullptr;
const char* volatile fileToRemove = nullptr;

// Runs between two system calls of the only thread, so no write to the
// file can follow the cleanup. Only async-signal-safe calls.
void onEndingSignal(int signal)
{
    int savedErrno = errno;
    if (const termios* settings = terminalToRestore) {
        while (tcsetattr(STDIN_FILENO, TCSANOW, settings) != 0 && errno == EINTR) {
        }
    }
    if (const char* path = fileToRemove) (void)unlink(path);
    takeDefaultAction(signal);
    errno = savedErrno;
}

}  // namespace

void catchEndingSignals()
{
    if (caught) return;
    caught = true;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : ENDING_SIGNALS) sigaddset(&action.sa_mask, signal);
    sigaddset(&action.sa_mask, SIGTSTP);
    action.sa_flags = SA_RESTART;
    for (int signal : ENDING_SIGNALS) {
        struct sigaction start {};
        sigaction(signal, nullptr, &start);
        if (start.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

void restoreTerminalOnEnding(const termios* settings) { terminalToRestore = settings; }

void removeFileOnEnding(const char* path) { fileToRemove = path; }

void takeDefaultAction(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
