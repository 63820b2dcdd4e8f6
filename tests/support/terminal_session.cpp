/*
 * Runs a program on a pseudo-terminal and lets a test watch it and type at it through the master
 * side. startOnTerminal forks a leader, which opens the slave, forks the program and sends
 * SessionEvent records up one pipe; after a stop it waits for a byte on the other. The waiting
 * functions gather bytes in `raw` and remake `output` from them, under the one deadline set at the
 * start. A stop has to be taken with nextEvent and answered with continueInForeground before
 * finishOnTerminal, which kills the session on any report but the end.
 */
#include "terminal_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standard_streams.h"
#include "wine_program.h"

namespace {

using Clock = std::chrono::steady_clock;

// Writes the whole record; the pipe takes it at once (it is below PIPE_BUF).
void sendEvent(int fd, const SessionEvent& event)
{
    if (write(fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) _exit(125);
}

// The session leader: owns the terminal as its controlling terminal, runs
// the program as the foreground job and reports stops and the end.
[[noreturn]] void leadSession(const char* slaveName, int events, int commands,
                              const std::vector<std::string>& command, const RunOptions& options,
                              int failed)
{
    // TIOCSCTTY below works only for a session leader that has no controlling terminal yet.
    setsid();
    int tty = open(slaveName, O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(124);
    // Once the program's group is in the foreground, the leader is a background process, and its
    // own tcsetpgrp calls would stop it with SIGTTOU. The child inherits this for its call before
    // exec.
    std::signal(SIGTTOU, SIG_IGN);
    SessionEvent event;
    event.kind = 'R';
    // Read before the fork, so the program cannot have changed anything yet; this becomes
    // `initial`.
    tcgetattr(tty, &event.settings);
    pid_t program = fork();
    if (program == 0) {
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        dup2(tty, STDIN_FILENO);
        dup2(tty, STDOUT_FILENO);
        dup2(tty, STDERR_FILENO);
        close(tty);
        close(events);
        close(commands);
        execProgram(command, options, failed);
    }
    // programStarted sees the end of this pipe only when no process holds its write end: exec
    // closes the program's copy, the leader and the test close theirs.
    close(failed);
    // Parent and child both set the group and the foreground, so it is right whichever of them
    // runs first.
    setpgid(program, program);
    tcsetpgrp(tty, program);
    event.program = program;
    sendEvent(events, event);
    for (;;) {
        int status = 0;
        while (waitpid(program, &status, WUNTRACED) < 0)
            if (errno != EINTR) _exit(123);
        event.waitStatus = status;
        tcgetattr(tty, &event.settings);
        if (WIFSTOPPED(status)) {
            tcsetpgrp(tty, getpgrp());  // as a shell takes the terminal back
            event.kind = 'S';
            sendEvent(events, event);
            char order = 0;
            // Blocks until the test orders the program on; the byte's value is not looked at. End
            // of file means that the test has gone.
            if (read(commands, &order, 1) != 1) _exit(122);
            // The terminal is handed over before SIGCONT: a program continued in the background
            // would be stopped again at its first read.
            tcsetpgrp(tty, program);
            kill(-program, SIGCONT);
            continue;
        }
        event.kind = 'E';
        sendEvent(events, event);
        _exit(0);
    }
}

std::string withLineFeeds(const std::string& raw)
{
    std::string text;
    for (size_t k = 0; k < raw.size(); ++k)
        if (!(raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n')) text += raw[k];
    return text;
}

// Reads what the terminal has to show, waiting up to `waitMs`; false at its
// end (every slave closed).
bool readTerminal(TerminalSession& session, int waitMs)
{
    pollfd watched{session.master, POLLIN, 0};
    if (poll(&watched, 1, waitMs) <= 0) return true;
    char chunk[4096];
    ssize_t got = read(session.master, chunk, sizeof chunk);
    if (got == 0) return false;
    if (got < 0) return errno == EINTR || errno == EAGAIN;  // EIO: every slave closed
    session.raw.append(chunk, static_cast<size_t>(got));
    // Converted afresh from all of `raw`, because a CR LF or an escape sequence may be split
    // between two reads.
    session.output = session.wineConsole ? wineConsoleText(session.raw) : withLineFeeds(session.raw);
    return true;
}

// Collects `size` bytes in as many reads as it takes, all against the same deadline; false on
// timeout, error or an early end of the pipe.
bool readExactly(int fd, void* buffer, size_t size, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < size) {
        pollfd watched{fd, POLLIN, 0};
        int ready = poll(&watched, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ssize_t got = read(fd, static_cast<char*>(buffer) + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

void killSession(TerminalSession& session)
{
    // The minus sign addresses the program's whole process group. While `program` is still -1 it
    // would name process 1 instead, hence the check.
    if (session.program > 0) kill(-session.program, SIGKILL);
    kill(session.leader, SIGKILL);
    waitForChild(session.leader);
    // Keeps the destructor from signalling a process id that has been reaped and may belong to
    // another process by then.
    session.finished = true;
}

}  // namespace

void startOnTerminal(TerminalSession& session, const std::vector<std::string>& command,
                     const RunOptions& options)
{
    if (command.empty()) throw std::invalid_argument("no program to run");
    session.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (session.master < 0 || grantpt(session.master) != 0 || unlockpt(session.master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // Copied at once, since ptsname returns a buffer that a later call may overwrite.
    std::string slaveName = ptsname(session.master);
    int events[2], commands[2], failed[2];
    keepStandardStreamsOpen();
    if (pipe(events) != 0 || pipe(commands) != 0 || pipe2(failed, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    session.deadline = Clock::now() + options.timeLimit;
    session.leader = fork();
    if (session.leader < 0) throw std::runtime_error("fork failed");
    if (session.leader == 0) {
        close(session.master);
        close(events[0]);
        // With no write end left in the leader, its read of an order ends when the test closes
        // `commands`.
        close(commands[1]);
        close(failed[0]);
        leadSession(slaveName.c_str(), events[1], commands[0], command, options, failed[1]);
    }
    close(events[1]);
    close(commands[0]);
    close(failed[1]);
    session.events = events[0];
    session.commands = commands[1];
    // The leader reports 'R' after forking the program, whether or not exec succeeds;
    // programStarted settles that afterwards.
    SessionEvent ready = nextEvent(session);
    if (ready.kind != 'R') throw std::runtime_error("the session did not start");
    session.program = ready.program;
    session.initial = ready.settings;
    session.started = programStarted(failed[0]);
}

bool waitForOutput(TerminalSession& session, const std::string& text)
{
    for (;;) {
        size_t found = session.output.find(text, session.searchFrom);
        if (found != std::string::npos) {
            // The next search begins behind this match, so a repeated prompt is found anew: in ">
            // > ", two waits for "> " leave searchFrom at 2 and then at 4.
            session.searchFrom = found + text.size();
            return true;
        }
        if (Clock::now() >= session.deadline ||
            !readTerminal(session, millisecondsLeft(session.deadline)))
            return false;
    }
}

bool waitForKeyMode(TerminalSession& session)
{
    for (;;) {
        termios now{};
        // On a pseudo-terminal's master side this reads the settings of the
        // terminal that the program sees.
        if (tcgetattr(session.master, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO))
            return true;
        if (Clock::now() >= session.deadline) return false;
        // Reading on between the checks keeps a program that prints a lot from blocking on a full
        // terminal buffer, and keeps its output for later searches.
        readTerminal(session, 2);
    }
}

void typeOnTerminal(TerminalSession& session, const std::string& keys)
{
    if (write(session.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot type on the terminal");
}

SessionEvent nextEvent(TerminalSession& session)
{
    SessionEvent event;
    if (!readExactly(session.events, &event, sizeof event, session.deadline)) return SessionEvent{};
    return event;
}

void continueInForeground(TerminalSession& session)
{
    char order = 'f';
    if (write(session.commands, &order, 1) != 1) throw std::runtime_error("the session is gone");
}

ProgramRun finishOnTerminal(TerminalSession& session)
{
    ProgramRun run;
    run.started = session.started;
    // Until the leader reports the end; the terminal may stay open after it
    // (wine leaves helper processes on it), so its end is not awaited.
    SessionEvent ended;
    for (;;) {
        pollfd watched[2] = {{session.master, POLLIN, 0}, {session.events, POLLIN, 0}};
        int ready = poll(watched, 2, millisecondsLeft(session.deadline));
        if (ready == 0) break;
        if (ready < 0) continue;  // EINTR
        // Closing sets the descriptor to -1, which poll ignores, so the loop goes on waiting for
        // the leader's report alone.
        if (watched[0].revents && !readTerminal(session, 0)) closeFd(session.master);
        if (watched[1].revents) {
            ended = nextEvent(session);
            break;
        }
    }
    // What the program wrote before it ended is in the terminal's buffer.
    while (session.master >= 0) {
        pollfd more{session.master, POLLIN, 0};
        // Draining ends after 50 ms of silence, as a helper process may hold the terminal open for
        // good.
        if (poll(&more, 1, 50) <= 0 || !readTerminal(session, 0)) break;
    }
    run.out = session.output;
    // A leader that died without a report also lands here and counts as timed out.
    if (ended.kind != 'E') {
        run.timedOut = true;
        killSession(session);
        return run;
    }
    recordWaitStatus(run, ended.waitStatus);
    session.final = ended.settings;
    waitForChild(session.leader);
    session.finished = true;
    return run;
}

TerminalSession::~TerminalSession()
{
    // Covers a test that gave up halfway or a start that threw after the fork: no program is left
    // running.
    if (!finished && leader > 0) killSession(*this);
    closeFd(master);
    closeFd(events);
    closeFd(commands);
}

bool sameTerminalSettings(const termios& a, const termios& b)
{
    // Compares the flags and the control characters; line speeds are left out.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
