#include "ending_signals.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool caught = false;
const termios* volatile terminalToRestore = nullptr;
const char* volatile fileToRemove = nullptr;
volatile sig_atomic_t descriptorToEmpty = -1;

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
    int fd = descriptorToEmpty;
    // A file written in place still holds its old content until the
    // conversion has written something: then its position has moved.
    if (fd >= 0 && lseek(fd, 0, SEEK_CUR) > 0) (void)ftruncate(fd, 0);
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

void emptyFileOnEnding(int descriptor) { descriptorToEmpty = descriptor; }

void takeDefaultAction(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
