/*
 * Tidies up when a signal ends the program, through one handler driven by what the setters left in
 * the variables they share with it. It deals with the child first, then the terminal, the file and
 * the folder, skipping what is not set, and last lets the signal take its default action. The
 * settings have no effect until catchEndingSignals has installed the handler.
 */
#include "ending_signals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool caught = false;
const termios* volatile terminalToRestore = nullptr;

// The file's name is kept here, not pointed to, so that the caller's string
// may change or go; `fileFolder` is -1 while nothing is to be removed.
char fileName[64];
volatile int fileFolder = -1;

volatile int folderDescriptor = -1;
const char* volatile folderPath = nullptr;
const char* const* volatile folderNames = nullptr;

volatile pid_t childToEnd = 0;


// Runs between two system calls of the only thread, so no write to the
// file can follow the cleanup. Only async-signal-safe calls.
void onEndingSignal(int signal)
{
    int savedErrno = errno;
    if (pid_t child = childToEnd; child > 0) {
        (void)kill(child, SIGKILL);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (const termios* settings = terminalToRestore) {
        while (tcsetattr(STDIN_FILENO, TCSANOW, settings) != 0 && errno == EINTR) {
        }
    }
    // AT_FDCWD is a negative number too, so only -1 itself means that there is no file.
    if (int folder = fileFolder; folder != -1) (void)unlinkat(folder, fileName, 0);
    if (const char* path = folderPath) {
        if (const char* const* names = folderNames)
            for (; *names != nullptr; ++names) (void)unlinkat(folderDescriptor, *names, 0);
        (void)rmdir(path);
    }
    takeDefaultAction(signal);
    errno = savedErrno;
}

}  // namespace

SignalsHeld::SignalsHeld()
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
}

// Puts back the mask found at the start, not an empty one, so that ending an inner hold leaves the
// outer one in force.
SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }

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

void removeFileOnEnding(int folder, const char* name)
{
    SignalsHeld held;
    // 63 bytes fit beside the closing zero. A name of 64 turns the removal off, since a shortened
    // name could be another file's.
    if (name == nullptr || std::strlen(name) >= sizeof fileName) {
        fileFolder = -1;
        return;
    }
    std::strcpy(fileName, name);
    fileFolder = folder;
}

void removeFolderOnEnding(int folder, const char* path, const char* const* names)
{
    SignalsHeld held;
    folderDescriptor = folder;
    folderNames = names;
    folderPath = path;
}

void endChildOnEnding(pid_t child)
{
    SignalsHeld held;
    childToEnd = child;
}

void takeDefaultAction(int signal)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // The default has to be in place before raise, or the signal would call onEndingSignal again.
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
