#include "program_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "standard_streams.h"

namespace {

[[noreturn]] void execIn(const std::string& directory, const std::vector<std::string>& command)
{
    if (chdir(directory.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

int exitStatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

int waitFor(pid_t child)
{
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    return exitStatusOf(waitStatus);
}

// The text a terminal shows of what a program wrote. Wine's console hides
// and shows the cursor around every character and draws a blank as "erase,
// cursor forward": a forward move becomes blanks, every other ESC sequence
// and each carriage return is dropped.
std::string terminalText(const std::string& raw)
{
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\r') continue;
        if (c != '\x1b') {
            text += c;
            continue;
        }
        if (i + 1 >= raw.size() || raw[i + 1] != '[') {
            ++i;
            continue;
        }
        size_t start = i + 2;
        i = start;
        while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e)) ++i;
        if (i < raw.size() && raw[i] == 'C') {
            int count = std::atoi(raw.substr(start, i - start).c_str());
            text.append(count > 0 ? static_cast<size_t>(count) : 1, ' ');
        }
    }
    return text;
}

}  // namespace

ProgramRun runPiped(const std::vector<std::string>& command, const std::string& directory,
                    const std::string& input)
{
    std::signal(SIGPIPE, SIG_IGN);  // a program may end without reading its input
    keepStandardStreamsOpen();
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) std::abort();
    // Standard error goes to a file beside the directory, so that reading
    // two pipes at once is not needed.
    const std::string errorsPath = directory + ".stderr";
    int errors = open(errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors < 0) std::abort();
    pid_t child = fork();
    if (child == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        close(errors);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        execIn(directory, command);
    }
    close(toChild[0]);
    close(fromChild[1]);
    close(errors);
    // The inputs are far smaller than a pipe holds, so writing all of them
    // first cannot block while the program waits for its output to be read.
    size_t sent = 0;
    while (sent < input.size()) {
        ssize_t n = write(toChild[1], input.data() + sent, input.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    close(toChild[1]);
    ProgramRun run;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fromChild[0], buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        run.output.append(buffer, static_cast<size_t>(n));
    }
    close(fromChild[0]);
    run.status = waitFor(child);
    std::ifstream written(errorsPath, std::ios::binary);
    run.errors.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
    return run;
}

ProgramRun runOnTerminal(const std::vector<std::string>& command, const std::string& directory,
                         const std::vector<TypedKey>& keys, int timeoutSeconds)
{
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) std::abort();
    if (child == 0) execIn(directory, command);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    // Like a person, type a key a moment after its text shows: wine's console
    // echoes keys typed before the program asks for one.
    const auto pause = std::chrono::milliseconds(700);
    std::string raw;
    size_t nextKey = 0;
    size_t searchFrom = 0;
    bool keyDue = false;
    Clock::time_point typeAt;
    int waitStatus = 0;
    bool ended = false;
    bool killed = false;
    for (;;) {
        if (keyDue && Clock::now() >= typeAt) {
            const std::string& key = keys[nextKey].key;
            if (write(terminal, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
            keyDue = false;
            ++nextKey;
        }
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) {
            // Quiet: the program may have ended while a helper process of
            // its console still holds the terminal open.
            if (ended) break;
            ended = waitpid(child, &waitStatus, WNOHANG) == child;
            if (!ended && Clock::now() > deadline) {
                kill(child, SIGKILL);
                killed = true;
                break;
            }
            continue;
        }
        char buffer[4096];
        ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO: every process on the terminal has gone
        raw.append(buffer, static_cast<size_t>(n));
        if (keyDue || nextKey == keys.size()) continue;
        size_t found = terminalText(raw).find(keys[nextKey].after, searchFrom);
        if (found == std::string::npos) continue;
        searchFrom = found + keys[nextKey].after.size();
        keyDue = true;
        typeAt = Clock::now() + pause;
    }
    close(terminal);
    ProgramRun run;
    run.status = ended ? exitStatusOf(waitStatus) : waitFor(child);
    if (killed) run.status = 137;
    run.output = terminalText(raw);
    return run;
}
