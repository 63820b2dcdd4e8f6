// Running another program (quillet, pcb-rnd) and collecting what it printed.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    bool started = false;  // false when the program could not be executed at all
    int exitStatus = -1;   // 0 to 255, or -1 when it was ended by a signal
    std::string output;    // standard output and standard error, interleaved
};

// Runs argv[0] (looked up in PATH when it has no slash) with standard input
// read from `stdinText`. Scratch files go to `workDir`.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::string& stdinText,
                      const std::string& workDir);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
