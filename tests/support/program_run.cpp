/*
 * Runs a program as a child with its standard streams on pipes and collects output, exit status or
 * signal. startPiped forks; the child prepares itself in execProgram, and a close-on-exec pipe
 * tells the parent whether exec succeeded. finishPiped then moves input and output with one poll
 * loop until both outputs end or the deadline passes, and reaps the child. PipedProgram carries
 * the descriptors, the unsent input and the deadline between the two, and a closed descriptor is
 * marked -1.
 */
#include "program_run.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standard_streams.h"

using Clock = std::chrono::steady_clock;

// Held at zero because poll takes a negative timeout as waiting without end.
int millisecondsLeft(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Setting -1 makes a second call harmless and makes poll skip the entry.
void closeFd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

namespace {

// The program starts with every signal at its default action but those
// the test ignores, none blocked, as from an interactive shell, with only
// the three standard streams open (the runner's own descriptors closed but
// `keep`, so the program's first file is descriptor 3) and without core
// files.
void resetForProgram(const std::vector<int>& ignoredSignals, int keep)
{
    long open = sysconf(_SC_OPEN_MAX);
    // An unknown or very large limit is replaced by 65536, which bounds the number of close calls.
    for (int fd = 3; fd < (open > 0 && open < 65536 ? open : 65536); ++fd)
        if (fd != keep) close(fd);
    // Needed because ignored signals stay ignored across exec, and startPiped ignores SIGPIPE in
    // the test process. SIGKILL and SIGSTOP refuse the change, which does no harm.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : ignoredSignals) std::signal(signal, SIG_IGN);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

// Root passes every permission check through two capabilities; without them
// in the bounding set the program, root or not, meets the file modes.
bool dropPermissionOverride()
{
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && geteuid() == 0) return false;
    return true;
}

bool limitFileSize(long bytes)
{
    rlimit size{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    return setrlimit(RLIMIT_FSIZE, &size) == 0;
}

// As `> file`: the stream goes to the file, created or emptied.
bool sendToFile(const std::string& path, int stream)
{
    if (path.empty()) return true;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 && dup2(fd, stream) == stream && close(fd) == 0;
}

// Groups are set before the user, since giving up root also gives up the right to change them.
// Without a group of its own, the user's number serves: user 1000 gets group 1000.
bool becomeUser(const RunOptions& options)
{
    if (options.user < 0) return true;
    std::vector<gid_t> groups(options.groups.begin(), options.groups.end());
    gid_t group = static_cast<gid_t>(options.group < 0 ? options.user : options.group);
    uid_t user = static_cast<uid_t>(options.user);
    return setgroups(groups.size(), groups.data()) == 0 && setresgid(group, group, group) == 0 &&
           setresuid(user, user, user) == 0;
}

// putenv keeps the pointer instead of copying, so the strings must stay alive until exec; the
// caller's options do.
bool addEnvironment(const std::vector<std::string>& variables)
{
    for (const std::string& variable : variables)
        if (putenv(const_cast<char*>(variable.c_str())) != 0) return false;
    return true;
}

// Writes what the pipe takes now; closes standard input once all is given.
void giveInput(PipedProgram& program)
{
    if (program.in < 0) return;
    if (program.written < program.input.size()) {
        ssize_t put = write(program.in, program.input.data() + program.written,
                            program.input.size() - program.written);
        bool tryAgain = put < 0 && (errno == EAGAIN || errno == EINTR);
        // A short write leaves the rest for the next call. An error other than EAGAIN or EINTR
        // marks the input as fully given, so the pipe gets closed below.
        if (put > 0) program.written += static_cast<size_t>(put);
        else if (!tryAgain) program.written = program.input.size();  // the program closed its input
    }
    if (program.written == program.input.size()) closeFd(program.in);
}

// Reads what one output has; closes it at its end.
void readOutput(int& fd, std::string& into)
{
    char chunk[65536];
    // One read for each report from poll: the descriptor is blocking, so a second read could hang.
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) into.append(chunk, static_cast<size_t>(got));
    else if (got == 0 || (errno != EINTR && errno != EAGAIN)) closeFd(fd);
}

}  // namespace

RunOptions runIn(const std::string& directory, const std::string& input)
{
    RunOptions options;
    options.directory = directory;
    options.input = input;
    return options;
}

// The shell's convention: a program killed by signal 9 gives 137.
int shellStatus(const ProgramRun& run) { return run.exited ? run.status : 128 + run.signal; }

// Runs in the forked child and does not return: it becomes the program or reports on `failed` and
// exits. The file to run comes from command[0] even when argv0 gives the program another name to
// see.
[[noreturn]] void execProgram(const std::vector<std::string>& command, const RunOptions& options,
                              int failed)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.argv0.empty() ? command[0].c_str() : options.argv0.c_str()));
    for (size_t k = 1; k < command.size(); ++k) argv.push_back(const_cast<char*>(command[k].c_str()));
    argv.push_back(nullptr);
    resetForProgram(options.ignoredSignals, failed);
    // The order counts. Output files are opened with the test's own rights, before becomeUser,
    // while chdir happens with the new user's rights. The first step that fails skips the rest,
    // exec included.
    if (sendToFile(options.outputFile, STDOUT_FILENO) && sendToFile(options.errorFile, STDERR_FILENO) &&
        addEnvironment(options.environment) && becomeUser(options) && chdir(options.directory.c_str()) == 0 &&
        (options.fileSizeLimit < 0 || limitFileSize(options.fileSizeLimit)) &&
        (!options.withoutOverride || dropPermissionOverride()))
        execvp(command[0].c_str(), argv.data());
    char byte = 1;
    ssize_t ignored = write(failed, &byte, 1);
    (void)ignored;
    // _exit skips the exit handlers and stream buffers inherited from the test process, which
    // would otherwise run or be flushed twice.
    _exit(127);
}

bool programStarted(int failed)
{
    char byte = 0;
    ssize_t got;
    while ((got = read(failed, &byte, 1)) < 0 && errno == EINTR) {
    }
    close(failed);
    // End of file means that exec closed the write end, so the program runs; a byte means that a
    // step before it, or exec itself, failed.
    return got == 0;
}

void recordWaitStatus(ProgramRun& run, int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        run.exited = true;
        run.status = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        run.signal = WTERMSIG(waitStatus);
    }
}

int waitForChild(pid_t pid)
{
    int waitStatus = 0;
    while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    return waitStatus;
}

PipedProgram startPiped(const std::vector<std::string>& command, const RunOptions& options)
{
    if (command.empty()) throw std::invalid_argument("no program to run");
    // With the signal ignored, writing to such a program fails with EPIPE, which giveInput
    // handles, instead of killing the test process.
    std::signal(SIGPIPE, SIG_IGN);  // a program that ends early closes its input
    // Comes before the pipes are made: pipe ends numbered 0 to 2 would clash with the dup2 and
    // close calls in the child.
    keepStandardStreamsOpen();
    int in[2], out[2], err[2], failed[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0 || pipe2(failed, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(options.errorsIntoOutput ? out[1] : err[1], STDERR_FILENO);
        // The child must drop its copies, above all in[1]: while it held a write end of its own
        // input, it would not see the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], failed[0]}) close(fd);
        execProgram(command, options, failed[1]);
    }
    // The parent drops the child's ends, or the outputs would not reach end of file and
    // programStarted would wait forever on failed[0].
    close(in[0]);
    close(out[1]);
    close(err[1]);
    close(failed[1]);
    // Non-blocking, so that a large input cannot stall the test while the program is itself
    // waiting for its output to be read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    PipedProgram program;
    program.pid = pid;
    program.in = in[1];
    program.out = out[0];
    program.err = err[0];
    program.input = options.input;
    program.started = programStarted(failed[0]);
    // The time limit starts after exec has succeeded or failed, so the child's preparation does
    // not count.
    program.deadline = Clock::now() + options.timeLimit;
    // Sends what fits at once; with empty input this closes the pipe, and the program reads end of
    // file immediately.
    giveInput(program);
    return program;
}

ProgramRun finishPiped(PipedProgram& program)
{
    ProgramRun run;
    run.started = program.started;
    // The loop ends when both outputs are closed, not when the program exits, so a descendant that
    // keeps one open prolongs it. Input still unsent at that point is dropped.
    while (program.out >= 0 || program.err >= 0) {
        pollfd watched[3] = {
            {program.out, POLLIN, 0}, {program.err, POLLIN, 0}, {program.in, POLLOUT, 0}};
        int ready = poll(watched, 3, millisecondsLeft(program.deadline));
        // Zero means that the deadline has passed. Output read so far stays in the result, and the
        // wait below still reaps the killed child.
        if (ready == 0) {
            kill(program.pid, SIGKILL);
            run.timedOut = true;
            break;
        }
        if (ready < 0) continue;  // EINTR
        // Any event counts, because a hang-up without data must also lead to the read that finds
        // the end and closes the descriptor.
        if (watched[0].revents) readOutput(program.out, run.out);
        if (watched[1].revents) readOutput(program.err, run.err);
        if (watched[2].revents) giveInput(program);
    }
    closeFd(program.in);
    closeFd(program.out);
    closeFd(program.err);
    recordWaitStatus(run, waitForChild(program.pid));
    return run;
}

ProgramRun runPiped(const std::vector<std::string>& command, const RunOptions& options)
{
    PipedProgram program = startPiped(command, options);
    return finishPiped(program);
}
