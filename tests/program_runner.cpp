/*
 * Forks a child that becomes the quillet binary with pipes as its standard input and output, then
 * gathers what it prints and how it ends. startProgram hands over the whole input and returns the
 * pid with the read end of the output; finishProgram must follow once, as it closes that
 * descriptor and reaps the child. Setup errors in the test process throw, while the child can only
 * report its own through exit statuses 120, 121, 126 and 127. Small file helpers and a
 * self-removing scratch directory serve the tests around such runs.
 */
#include "program_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <linux/capability.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Root passes every permission check through two capabilities; without them
// in the bounding set the program, root or not, meets the file modes.
void dropPermissionOverride()
{
    // A caller that is not root may be refused the drop and goes on; for root a refusal would
    // leave file modes without effect, so the child ends with 120.
    if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 && geteuid() == 0) _exit(120);
    if (prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0 && geteuid() == 0) _exit(120);
}

[[noreturn]] void execInChild(const ProgramOptions& options, int input, int output)
{
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    close(input);
    close(output);
    // Ignored signals and the signal mask both survive an exec, so both are reset, including the
    // SIGPIPE ignore that startProgram leaves in the parent.
    for (int signal = 1; signal < NSIG; ++signal) std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Zero is a real limit that forbids any growth; only a negative value leaves the inherited
    // one.
    if (options.fileSizeLimit >= 0) {
        rlimit size{static_cast<rlim_t>(options.fileSizeLimit),
                    static_cast<rlim_t>(options.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(121);
    }
    if (options.withoutOverride) dropPermissionOverride();
    if (chdir(options.dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("quillet"));
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(QUILLET_BINARY, argv.data());
    _exit(127);
}

}  // namespace

ProgramOptions programIn(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& input)
{
    ProgramOptions options;
    options.dir = dir;
    options.args = args;
    options.input = input;
    return options;
}

StartedProgram startProgram(const ProgramOptions& options)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // If the child kept its copy of this write end, it would never see the end of its own
        // input.
        close(in[1]);
        close(out[0]);
        execInChild(options, in[0], out[1]);
    }
    // The parent's copy of the output's write end must go too, or the read in finishProgram would
    // never return 0.
    close(in[0]);
    close(out[1]);
    // The inputs are a few bytes, far below what a pipe holds.
    std::signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty() &&
        write(in[1], options.input.data(), options.input.size()) !=
            static_cast<ssize_t>(options.input.size()))
        throw std::runtime_error("input not written");
    close(in[1]);
    return StartedProgram{pid, out[0]};
}

ProgramRun finishProgram(StartedProgram& program)
{
    ProgramRun run;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timedOut = true;
            kill(program.pid, SIGKILL);
            break;
        }
        pollfd watched{program.out, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which alone decides
        // that time is up.
        if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        ssize_t got = read(program.out, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        run.out.append(chunk, static_cast<size_t>(got));
    }
    close(program.out);
    int status = 0;
    while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
    }
    // After a kill at the deadline, exited normally stays false and status -1, with signal 9;
    // output read before it is kept.
    if (WIFEXITED(status)) {
        run.exited = true;
        run.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

ProgramRun runProgram(const ProgramOptions& options)
{
    StartedProgram program = startProgram(options);
    return finishProgram(program);
}

ScratchDir::ScratchDir()
{
    char name[] = "/tmp/quillet-faults-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = name;
    // mkdtemp creates the directory with mode 0700, which would shut out other users.
    chmod(name, 0755);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Entries that a test made unreadable or read-only go all the same.
    std::filesystem::permissions(path, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path, ignored);
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string readBytes(const std::string& path)
{
    // A missing file reads as an empty string, just like an empty one; fileLength tells them
    // apart.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

long long fileLength(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}
