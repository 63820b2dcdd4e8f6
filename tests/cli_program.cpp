/*
 * Runs the program as a child process, on three pipes or on a pseudo-terminal, and gathers its
 * output and the way it ended. On pipes, startPiped forks it and finishPiped feeds and drains it
 * in one poll loop before reaping it. On a terminal, startOnTerminal forks a session leader, which
 * forks the program and reports over a pipe: 'R' when it is started, 'S' at a stop, 'E' at its
 * end. After an 'S' the leader waits for the byte from continueInForeground. Both ways meet in
 * execProgram, and a TerminalRun keeps the descriptors and process numbers that its destructor
 * cleans up.
 */
#include "cli_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standard_streams.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each terminal wait counts its own deadline from this, so it bounds a single step and not a whole
// test.
constexpr auto PATIENCE = std::chrono::seconds(20);
// A piped run may be a conversion of many megabytes under the sanitizers.
constexpr auto PIPED_PATIENCE = std::chrono::seconds(60);

// Gives poll its timeout. A passed deadline becomes 0, because poll takes a negative timeout as
// waiting forever.
int millisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

std::vector<char*> argumentVector(const std::string& argv0, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    return argv;
}

// In a child just before exec: the program starts with every signal at its
// default action and none blocked, as from an interactive shell, with only
// the three standard streams open (the runner's own descriptors closed, so
// the program's first file is descriptor 3) and without core files.
void resetForProgram()
{
    long open = sysconf(_SC_OPEN_MAX);
    // An unknown or very large limit is capped: a limit of 1024 closes 3 to 1023, one of a million
    // closes 3 to 65535.
    for (int fd = 3; fd < (open > 0 && open < 65536 ? open : 65536); ++fd) close(fd);
    // An ignored signal stays ignored across exec, and startPiped ignores SIGPIPE in the runner,
    // so the program would inherit that without this loop.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

// Root passes every permission check through two capabilities; without them
// in the bounding set the program, root or not, meets the file modes.
void dropPermissionOverride()
{
    // Dropping needs a privilege that an ordinary user lacks, and a failure there is accepted. For
    // root a failure ends the child, since file modes would then not bind the program.
    if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 && geteuid() == 0) _exit(120);
    if (prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0 && geteuid() == 0) _exit(120);
}

void limitFileSize(long bytes)
{
    // The hard limit is lowered along with the soft one, so that an unprivileged program cannot
    // raise it again. A write beyond it raises SIGXFSZ, or fails with EFBIG if that signal is
    // ignored.
    rlimit size{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(121);
}

// Last step of both children; it does not return. Each failing step leaves with its own status
// from 120 up, so a failed setup can be told from the program's usual results.
[[noreturn]] void execProgram(const std::string& dir, std::vector<char*>& argv,
                              const PipedOptions& options = {})
{
    if (chdir(dir.c_str()) != 0) _exit(126);
    resetForProgram();
    // Has to follow resetForProgram, which would set these signals back to their default action.
    for (int signal : options.ignoredSignals) std::signal(signal, SIG_IGN);
    // A negative limit means none; 0 is a real limit that forbids the program to put any byte in a
    // regular file.
    if (options.fileSizeLimit >= 0) limitFileSize(options.fileSizeLimit);
    if (options.withoutOverride) dropPermissionOverride();
    execv(QUILLET_BINARY, argv.data());
    // Reached only if execv failed. _exit skips the exit handlers and the buffered output that the
    // child copied from the runner.
    _exit(127);
}

ProgramEnd endFromWaitStatus(int status)
{
    ProgramEnd end;
    if (WIFEXITED(status)) {
        end.exited = true;
        end.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

// The -1 left behind makes a second call harmless and makes poll skip the entry.
void closeFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// Writes what the pipe takes now; closes standard input once all is given.
void giveInput(PipedProgram& program)
{
    if (program.in < 0) return;
    if (program.written < program.input.size()) {
        // The pipe may take only part of the input; `written` remembers how far it got, and the
        // next call goes on from there.
        ssize_t put = write(program.in, program.input.data() + program.written,
                            program.input.size() - program.written);
        bool tryAgain = put < 0 && (errno == EAGAIN || errno == EINTR);
        if (put > 0) program.written += static_cast<size_t>(put);
        else if (!tryAgain) program.written = program.input.size();  // the program closed its input
    }
    // Closing is how the program sees end of file. Empty input gets here on the first call.
    if (program.written == program.input.size()) closeFd(program.in);
}

// Writes the whole record; the pipe takes it at once (it is below PIPE_BUF).
void sendEvent(int fd, const SessionEvent& event)
{
    if (write(fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) _exit(125);
}

// The session leader: owns the terminal as its controlling terminal, runs
// the program as the foreground job and reports stops and the end.
[[noreturn]] void leadSession(const char* slaveName, int events, int commands,
                              const std::string& dir, std::vector<char*>& argv,
                              const PipedOptions& options)
{
    // A new session has no controlling terminal yet, which TIOCSCTTY requires.
    setsid();
    int tty = open(slaveName, O_RDWR);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(124);
    // Once the program is in the foreground, the leader is a background process, and its own
    // tcsetpgrp calls would stop it with SIGTTOU.
    std::signal(SIGTTOU, SIG_IGN);
    SessionEvent event;
    event.kind = 'R';
    // Taken before the program exists, so a test can compare the settings it leaves with those it
    // found.
    tcgetattr(tty, &event.settings);
    pid_t program = fork();
    if (program == 0) {
        // Parent and child both set the group and the foreground, so the result is right whichever
        // runs first. The child can do it from the background because it still inherits the
        // ignored SIGTTOU; execProgram resets that only later.
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        dup2(tty, STDIN_FILENO);
        dup2(tty, STDOUT_FILENO);
        dup2(tty, STDERR_FILENO);
        close(tty);
        close(events);
        close(commands);
        execProgram(dir, argv, options);
    }
    setpgid(program, program);
    tcsetpgrp(tty, program);
    event.program = program;
    sendEvent(events, event);
    for (;;) {
        int status = 0;
        // WUNTRACED makes waitpid return for a stop as well as for the end.
        while (waitpid(program, &status, WUNTRACED) < 0)
            if (errno != EINTR) _exit(123);
        event.waitStatus = status;
        // Records the settings as the program left them, before the leader takes the terminal
        // back.
        tcgetattr(tty, &event.settings);
        if (WIFSTOPPED(status)) {
            tcsetpgrp(tty, getpgrp());  // as a shell takes the terminal back
            event.kind = 'S';
            sendEvent(events, event);
            char command = 0;
            // Blocks until the runner sends a byte. If the runner has closed its end, read gives 0
            // and the leader quits.
            if (read(commands, &command, 1) != 1) _exit(122);
            tcsetpgrp(tty, program);
            // The terminal is handed over before the group is woken; otherwise the program could
            // use it from the background and be stopped again.
            kill(-program, SIGCONT);
            continue;
        }
        event.kind = 'E';
        sendEvent(events, event);
        _exit(0);
    }
}

// Reads what the terminal has to show, waiting up to `waitMs`; false at its
// end (every slave closed).
bool readTerminal(TerminalRun& run, int waitMs)
{
    pollfd watched{run.master, POLLIN, 0};
    // Silence, or a poll cut short by a signal, is not the end of the terminal, so the caller may
    // try again.
    if (poll(&watched, 1, waitMs) <= 0) return true;
    char chunk[4096];
    ssize_t got = read(run.master, chunk, sizeof chunk);
    if (got == 0) return false;
    if (got < 0) return errno == EINTR || errno == EAGAIN;  // EIO: every slave closed
    run.pending.append(chunk, static_cast<size_t>(got));
    // A CR LF may arrive split over two reads: keep a trailing CR back.
    size_t usable = run.pending.size();
    // For example "ab\r" adds "ab" to the output and keeps the CR; if "\n" comes next, only the
    // "\n" is added. A CR that no LF follows is kept as it is.
    if (run.pending.back() == '\r') --usable;
    for (size_t k = 0; k < usable; ++k) {
        if (run.pending[k] == '\r' && k + 1 < run.pending.size() && run.pending[k + 1] == '\n')
            continue;
        run.output += run.pending[k];
    }
    run.pending.erase(0, usable);
    return true;
}

// Collects a record that may arrive in pieces. The deadline covers all of them together; a
// timeout, an end of file or an error gives false.
bool readExactly(int fd, void* buffer, size_t size, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < size) {
        pollfd watched{fd, POLLIN, 0};
        if (poll(&watched, 1, millisecondsLeft(deadline)) <= 0) return false;
        ssize_t got = read(fd, static_cast<char*>(buffer) + done, size - done);
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

TempDir::TempDir()
{
    char pattern[] = "/tmp/quillet-test-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path = pattern;
    // mkdtemp makes the directory for its owner alone; this lets other users enter and read it
    // too.
    chmod(pattern, 0755);
}

TempDir::~TempDir()
{
    // The overloads with an error code do not report failures by throwing, which a destructor must
    // not do.
    std::error_code ignored;
    // Entries that a test made unreadable or read-only go all the same.
    std::filesystem::permissions(path, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path, ignored);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here too, since the stream is already in a failed
    // state.
    if (!file) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

// A file that cannot be opened gives an empty string, just like an empty file; fileLength tells
// the two apart.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Gives -1 when stat fails, so a missing file differs from an empty one, which gives 0.
long long fileLength(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

PipedProgram startPiped(const std::string& dir, const std::vector<std::string>& args,
                        const PipedOptions& options)
{
    std::signal(SIGPIPE, SIG_IGN);  // a program that ends early closes its input
    // Must come before the pipes are made: the child closes the original pipe ends after dup2, and
    // an end numbered 0 to 2 would take a standard stream with it.
    keepStandardStreamsOpen();
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv = argumentVector(options.argv0, args);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execProgram(dir, argv, options);
    }
    close(in[0]);
    // While the runner held this write end, reading the program's output would never reach end of
    // file. The same goes for standard error.
    close(out[1]);
    close(err[1]);
    // A blocking write could hang the runner on a full input pipe while the program hangs on a
    // full output pipe.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    PipedProgram program{pid, in[1], out[0], err[0], options.input, 0};
    giveInput(program);
    return program;
}

// Serves input and both outputs in one loop, so neither side waits forever on a full pipe. It ends
// once both outputs are closed, then reaps the program.
PipedRun finishPiped(PipedProgram& program)
{
    PipedRun run;
    auto deadline = Clock::now() + PIPED_PATIENCE;
    while (program.out >= 0 || program.err >= 0) {
        // Streams already closed are -1, and poll passes over negative descriptors.
        pollfd watched[3] = {
            {program.out, POLLIN, 0}, {program.err, POLLIN, 0}, {program.in, POLLOUT, 0}};
        int ready = poll(watched, 3, millisecondsLeft(deadline));
        if (ready == 0) {
            kill(program.pid, SIGKILL);
            run.end.timedOut = true;
            break;
        }
        if (ready < 0) continue;
        char chunk[4096];
        for (int k = 0; k < 2; ++k) {
            // A hang-up counts as readable: what is left in the pipe is read first, and then a
            // read of 0 closes the stream.
            if (watched[k].fd < 0 || !(watched[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(watched[k].fd, chunk, sizeof chunk);
            if (got > 0) (k == 0 ? run.out : run.err).append(chunk, static_cast<size_t>(got));
            else if (got == 0 || errno != EINTR) closeFd(k == 0 ? program.out : program.err);
        }
        // If the program closed its input, poll reports an error each time; giveInput then fails
        // to write and closes this end, which stops the repeats.
        if (program.in >= 0 && (watched[2].revents & (POLLOUT | POLLERR | POLLHUP))) giveInput(program);
    }
    // The program may have closed its outputs while still reading; this gives it end of file
    // before the wait below.
    closeFd(program.in);
    closeFd(program.out);
    closeFd(program.err);
    int status = 0;
    while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The next line replaces the whole record, so the flag is carried over it.
    bool timedOut = run.end.timedOut;
    run.end = endFromWaitStatus(status);
    run.end.timedOut = timedOut;
    return run;
}

PipedRun runPiped(const std::string& dir, const std::vector<std::string>& args,
                  const PipedOptions& options)
{
    PipedProgram program = startPiped(dir, args, options);
    return finishPiped(program);
}

PipedRun runPiped(const std::string& dir, const std::vector<std::string>& args,
                  const std::string& input, const std::string& argv0)
{
    PipedOptions options;
    options.input = input;
    options.argv0 = argv0;
    return runPiped(dir, args, options);
}

void startOnTerminal(TerminalRun& run, const std::string& dir, const std::vector<std::string>& args,
                     const std::vector<int>& ignoredSignals)
{
    PipedOptions options;
    options.ignoredSignals = ignoredSignals;
    // O_NOCTTY keeps the terminal from becoming the runner's own controlling terminal.
    run.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (run.master < 0 || grantpt(run.master) != 0 || unlockpt(run.master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // ptsname returns a buffer that a later call may overwrite, so the name is copied.
    std::string slaveName = ptsname(run.master);
    int events[2], commands[2];
    keepStandardStreamsOpen();
    if (pipe(events) != 0 || pipe(commands) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv = argumentVector("quillet", args);
    run.leader = fork();
    if (run.leader == 0) {
        close(run.master);
        close(events[0]);
        close(commands[1]);
        leadSession(slaveName.c_str(), events[1], commands[0], dir, argv, options);
    }
    // With this copy closed, the death of the leader shows as end of file on the events pipe
    // instead of a full wait.
    close(events[1]);
    close(commands[0]);
    run.events = events[0];
    run.commands = commands[1];
    // The leader sends 'R' after it has forked the program and given it the foreground, so both
    // hold when this function returns.
    SessionEvent ready = nextEvent(run);
    if (ready.kind != 'R') throw std::runtime_error("the session did not start");
    run.program = ready.program;
    run.initial = ready.settings;
}

// Searches everything shown since the start, so text that has already appeared succeeds at once.
// Line ends must be given as a plain LF, as readTerminal drops the CR before it.
bool waitForOutput(TerminalRun& run, const std::string& text)
{
    auto deadline = Clock::now() + PATIENCE;
    while (run.output.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || !readTerminal(run, millisecondsLeft(deadline))) return false;
    }
    return true;
}

bool waitForKeyMode(TerminalRun& run)
{
    auto deadline = Clock::now() + PATIENCE;
    for (;;) {
        termios now{};
        // On a pseudo-terminal's master side this reads the settings of the
        // terminal that the program sees.
        if (tcgetattr(run.master, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO))
            return true;
        if (Clock::now() >= deadline) return false;
        // The short wait paces the loop and also drains the output, so the program cannot block on
        // a full terminal before it changes the mode.
        readTerminal(run, 2);
    }
}

void typeOnTerminal(TerminalRun& run, const std::string& keys)
{
    if (write(run.master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("cannot type on the terminal");
}

SessionEvent nextEvent(TerminalRun& run)
{
    SessionEvent event;
    if (!readExactly(run.events, &event, sizeof event, Clock::now() + PATIENCE)) return SessionEvent{};
    return event;
}

// Call it once after each 'S' event. The leader does not look at the value of the byte, and one
// sent too early would stay in the pipe and end the next stop at once.
void continueInForeground(TerminalRun& run)
{
    char command = 'f';
    if (write(run.commands, &command, 1) != 1) throw std::runtime_error("the session is gone");
}

TerminalEnd finishOnTerminal(TerminalRun& run)
{
    TerminalEnd result;
    auto deadline = Clock::now() + PATIENCE;
    // The terminal is drained first, because a program blocked on its output would never end. The
    // leader's report waits in its pipe meanwhile.
    while (Clock::now() < deadline && readTerminal(run, millisecondsLeft(deadline))) {
    }
    SessionEvent ended = nextEvent(run);
    // A stop event that the test has not taken is read here in place of the end and counts as a
    // timeout. `finished` then stays false, so the destructor kills the processes.
    if (ended.kind != 'E') {
        result.end.timedOut = true;
        return result;
    }
    result.end = endFromWaitStatus(ended.waitStatus);
    result.settings = ended.settings;
    int status = 0;
    waitpid(run.leader, &status, 0);
    // The leader is reaped and its number may be used again, so the destructor must not send it a
    // signal.
    run.finished = true;
    return result;
}

TerminalRun::~TerminalRun()
{
    if (!finished && leader > 0) {
        // Killing the leader alone would not surely end the program; the negative number reaches
        // its whole process group.
        if (program > 0) kill(-program, SIGKILL);
        kill(leader, SIGKILL);
        int status = 0;
        waitpid(leader, &status, 0);
    }
    closeFd(master);
    closeFd(events);
    closeFd(commands);
}

// Compares the flag words and control characters one by one, since a memcmp of the whole structure
// could differ in padding. Line speeds are not compared as separate fields.
bool sameTerminalSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
