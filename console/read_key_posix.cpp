#include "read_key.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

// While a key is awaited the terminal is in non-canonical mode without echo.
// ISIG stays on, so Ctrl-C, Ctrl-\ and Ctrl-Z act as usual; the handlers
// below put the user's settings back before any signal ends or stops the
// program, and take the key mode up again when it continues.

namespace {

termios userSettings;
termios keySettings;

const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int ENDING_COUNT = sizeof endingSignals / sizeof endingSignals[0];

struct SavedActions {
    struct sigaction ending[ENDING_COUNT];
    struct sigaction stop;
};

void setTerminal(const termios& settings)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

void onEndingSignal(int signal)
{
    int savedErrno = errno;
    setTerminal(userSettings);
    // Back to the default action, which the signal (blocked while this
    // handler runs) takes as soon as the handler returns.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    errno = savedErrno;
}

void installStopHandler();

void onStop(int)
{
    int savedErrno = errno;
    setTerminal(userSettings);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the program stops here
    // Continued (fg): wait for the key in key mode again.
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    installStopHandler();
    setTerminal(keySettings);
    errno = savedErrno;
}

void installStopHandler()
{
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &action, nullptr);
}

// Catches the signals that end or stop the program, except those that were
// ignored when it started: an ignored Ctrl-C stays ignored.
void catchSignals(SavedActions& saved)
{
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : endingSignals) sigaddset(&action.sa_mask, signal);
    sigaddset(&action.sa_mask, SIGTSTP);
    action.sa_flags = SA_RESTART;
    for (int k = 0; k < ENDING_COUNT; ++k) {
        sigaction(endingSignals[k], nullptr, &saved.ending[k]);
        if (saved.ending[k].sa_handler != SIG_IGN) sigaction(endingSignals[k], &action, nullptr);
    }
    sigaction(SIGTSTP, nullptr, &saved.stop);
    if (saved.stop.sa_handler != SIG_IGN) installStopHandler();
}

void releaseSignals(const SavedActions& saved)
{
    for (int k = 0; k < ENDING_COUNT; ++k) sigaction(endingSignals[k], &saved.ending[k], nullptr);
    sigaction(SIGTSTP, &saved.stop, nullptr);
}

int readByte()
{
    unsigned char key = 0;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? key : KEY_END_OF_INPUT;
}

}  // namespace

int readKey()
{
    std::fflush(stdout);
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &userSettings) != 0) return readByte();

    keySettings = userSettings;
    keySettings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keySettings.c_cc[VMIN] = 1;
    keySettings.c_cc[VTIME] = 0;

    // Handlers first: a signal that comes between the two steps finds the
    // user's settings already saved.
    SavedActions saved;
    catchSignals(saved);
    setTerminal(keySettings);
    int key = readByte();
    setTerminal(userSettings);
    releaseSignals(saved);
    return key;
}
