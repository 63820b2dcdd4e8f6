// Starting a program the way a user or a script would, and keeping what it
// printed and how it ended.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int status = -1;     // exit status, or 128 + the signal that ended it
    std::string output;  // everything written to standard output
    std::string errors;  // everything written to standard error (piped runs)
};

// Runs `command` in `directory` with `input` as its piped standard input.
ProgramRun runPiped(const std::vector<std::string>& command, const std::string& directory,
                    const std::string& input);

// A key typed on the terminal once the program has shown `after`.
struct TypedKey {
    std::string after;
    std::string key;
};

// Runs `command` in `directory` on a pseudo-terminal, typing each key a
// moment after the terminal has shown its text (searched after the previous
// one). The output is the terminal's text without control sequences and
// carriage returns.
// A program that waits longer than `timeoutSeconds` is killed (status 137).
ProgramRun runOnTerminal(const std::vector<std::string>& command, const std::string& directory,
                         const std::vector<TypedKey>& keys, int timeoutSeconds = 60);
