/*
 * Gives tests a scratch directory that lives as long as its TempDir object, whole-file reads and
 * writes that throw on failure, and a check on /dev/stdout. The destructor deletes whatever `path`
 * names at that moment, so a test must leave that field as the constructor set it.
 */
#include "files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

TempDir::TempDir() : TempDir("/tmp") {}

TempDir::TempDir(const std::string& parent)
{
    // mkdtemp overwrites the six X in place, so it needs a writable string of our own.
    std::string pattern = parent + "/quillet-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed in " + parent);
    path = pattern;
    // mkdtemp creates the directory with mode 0700, which would shut out programs run as another
    // user.
    chmod(path.c_str(), 0755);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Entries that a test made unreadable or read-only go all the same.
    std::filesystem::permissions(path, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(path, ignored);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

long long fileLength(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool putBackReplacedDevStdout()
{
    struct stat link;
    // lstat looks at the name itself; stat would follow the link.
    if (lstat("/dev/stdout", &link) != 0 || S_ISLNK(link.st_mode)) return false;
    unlink("/dev/stdout");
    symlink("/proc/self/fd/1", "/dev/stdout");
    return true;
}
