/*
 * Reads and writes whole files, and runs a child whose input and output are files in the work
 * directory, so the parent can simply wait however much the child prints.
 */
#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The child's exec failure is told apart from a real exit status 127 by a
// byte written to a close-on-exec pipe.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& stdinText,
                      const std::string& workDir)
{
    const std::string inPath = workDir + "/stdin.txt";
    const std::string outPath = workDir + "/output.txt";
    writeFile(inPath, stdinText);

    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int execFailed[2];
    if (pipe2(execFailed, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in >= 0 && out >= 0) {
            dup2(in, 0);
            dup2(out, 1);
            // Both outputs share one open file and so one write position, which keeps them from
            // overwriting each other.
            dup2(out, 2);
            execvp(args[0], args.data());
        }
        char failed = 1;
        ssize_t ignored = write(execFailed[1], &failed, 1);
        (void)ignored;
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    // If the parent kept this end open, the read below would not see end of file after a
    // successful exec.
    close(execFailed[1]);
    char failed = 0;
    ProgramRun run;
    // End of file means exec closed the pipe; one byte means that exec failed or a scratch file
    // did not open.
    run.started = read(execFailed[0], &failed, 1) != 1;
    close(execFailed[0]);

    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    // Read after waitpid, when the child has finished writing.
    run.output = readFile(outPath);
    return run;
}
