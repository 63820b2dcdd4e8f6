/*
 * Makes a temporary folder, passes files in and out of it, runs a program inside it and removes it
 * again. makePrivateFolder opens the folder once and the later calls reach its files through that
 * descriptor, so it comes first and removePrivateFolder last. The folder and a running child are
 * each registered with the ending-signal code while signals are held, and withdrawn again
 * afterwards.
 */
#include "private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ending_signals.h"
#include "temporary_folder.h"

namespace {

// One write may take only part: of 100 bytes with 60 taken, the loop goes on with the last 40.
bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}


}  // namespace

bool makePrivateFolder(const char* prefix, const char* const* names, PrivateFolder& folder)
{
    catchEndingSignals();
    std::string path = temporaryFolder();
    path += "/";
    path += prefix;
    path += ".XXXXXX";
    // Held from before the folder exists until it is registered, so no ending signal leaves it
    // behind in between.
    SignalsHeld held;
    if (mkdtemp(path.data()) == nullptr) return false;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // rmdir may change errno, and the caller needs the one from open.
        int error = errno;
        rmdir(path.c_str());
        errno = error;
        return false;
    }
    folder.path = path;
    folder.fd = fd;
    folder.names = names;
    // The pointer is into folder.path, since the local path ends with this call.
    removeFolderOnEnding(folder.fd, folder.path.c_str(), names);
    return true;
}

void removePrivateFolder(PrivateFolder& folder)
{
    if (folder.path.empty()) return;
    // Withdrawn before the close, or a signal could act on a descriptor number already closed or
    // reused.
    removeFolderOnEnding(-1, nullptr, nullptr);
    for (const char* const* name = folder.names; name != nullptr && *name != nullptr; ++name)
        unlinkat(folder.fd, *name, 0);
    close(folder.fd);
    rmdir(folder.path.c_str());
    folder = PrivateFolder{};
}

bool writeFileIn(const PrivateFolder& folder, const char* name, const std::string& content)
{
    int fd = openat(folder.fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = writeAll(fd, content.data(), content.size());
    int error = errno;
    // A failed close fails the call with its own errno; after a failed write, that write's errno
    // is put back.
    if (close(fd) != 0 && written) return false;
    errno = error;
    return written;
}

bool readFileIn(const PrivateFolder& folder, const char* name, std::string& content)
{
    int fd = openat(folder.fd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    content.clear();
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        content.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

bool isOnPath(const char* program)
{
    const char* variable = std::getenv("PATH");
    std::string path = variable != nullptr ? variable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = path.find(':', start);
        std::string folder = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry means the current directory: "/bin::/usr/bin" is searched as "/bin", "."
        // and "/usr/bin".
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

int runInFolder(const PrivateFolder& folder, const std::vector<std::string>& command, const std::string& input,
                const char* logName)
{
    int log = openat(folder.fd, logName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (log < 0) return -1;
    int feed[2];
    if (pipe2(feed, O_CLOEXEC) != 0) {
        close(log);
        return -1;
    }
    std::vector<char*> arguments;
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    pid_t child;
    {
        SignalsHeld held;
        child = fork();
        if (child == 0) {
            // The child starts with the signals as the program found them.
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            for (int signal : ENDING_SIGNALS) {
                struct sigaction now {};
                sigaction(signal, nullptr, &now);
                // Ignored signals stay ignored across exec, so a choice such as nohup's reaches
                // the program too.
                if (now.sa_handler != SIG_IGN) sigaction(signal, &fallback, nullptr);
            }
            // The mask survives exec, so the held signals would otherwise stay blocked in the
            // program.
            sigprocmask(SIG_SETMASK, &held.before, nullptr);
            // The dup2 copies lack close-on-exec and stay open in the program, while the originals
            // close at exec.
            if (fchdir(folder.fd) != 0 || dup2(feed[0], STDIN_FILENO) < 0 || dup2(log, STDOUT_FILENO) < 0 ||
                dup2(log, STDERR_FILENO) < 0)
                _exit(126);
            execvp(arguments[0], arguments.data());
            // Reached only when execvp fails; the caller then gets a wait status with exit code
            // 127, not -1.
            _exit(127);
        }
        if (child > 0) endChildOnEnding(child);
    }
    int error = errno;
    // With no read end left here, writing to a child that has ended fails instead of blocking.
    close(feed[0]);
    close(log);
    if (child < 0) {
        close(feed[1]);
        errno = error;
        return -1;
    }
    // A program that stops reading early is no failure of ours.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Set after the fork, so the child does not inherit it; a broken pipe now just ends writeAll.
    sigaction(SIGPIPE, &ignore, &before);
    (void)writeAll(feed[1], input.data(), input.size());
    // Gives the child its end of input; waiting first could hang on a program that reads to the
    // end.
    close(feed[1]);
    sigaction(SIGPIPE, &before, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    endChildOnEnding(0);
    return status;
}
