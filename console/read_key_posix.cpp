#include "read_key.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "ending_signals.h"

// While a key is awaited the terminal is in non-canonical mode without echo.
// ISIG stays on, so Ctrl-C, Ctrl-\ and Ctrl-Z act as usual; the ending
// signals' handler and the stop handler below put the user's settings back
// before any signal ends or stops the program, and the key mode is taken up
// again when it continues.

namespace {

termios userSettings;
termios keySettings;

void setTerminal(const termios& settings)
{
    while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

void installStopHandler();

void onStop(int)
{
    int savedErrno = errno;
    setTerminal(userSettings);
    takeDefaultAction(SIGTSTP);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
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

// Catches the stop signal unless it was ignored, and has the ending signals
// put the user's settings back.
void catchSignals(struct sigaction& savedStop)
{
    catchEndingSignals();
    restoreTerminalOnEnding(&userSettings);
    sigaction(SIGTSTP, nullptr, &savedStop);
    if (savedStop.sa_handler != SIG_IGN) installStopHandler();
}

void releaseSignals(const struct sigaction& savedStop)
{
    restoreTerminalOnEnding(nullptr);
    sigaction(SIGTSTP, &savedStop, nullptr);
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
    struct sigaction savedStop {};
    catchSignals(savedStop);
    setTerminal(keySettings);
    int key = readByte();
    setTerminal(userSettings);
    releaseSignals(savedStop);
    return key;
}
