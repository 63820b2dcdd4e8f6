// Files for the tests: a fresh directory per test, whole files read and
// written at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh directory for one test that everyone may enter; removed with
// everything in it at the end.
struct TempDir {
    std::string path;
    TempDir();
    // Inside `parent` instead of /tmp: for what the file system of /tmp may
    // lack (a tmpfs without user.* attributes).
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Throw when the file cannot be read or written.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Length of the file, or -1 when it does not exist.
long long fileLength(const std::string& path);

// A writer that replaced the name /dev/stdout instead of writing through
// it, run as root, would take the machine's /dev/stdout away from every
// program: true when that happened, and the link is put back at once.
bool putBackReplacedDevStdout();
