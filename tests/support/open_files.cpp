/*
 * Looks at another process through /proc. openFilesOf turns the links in its fd folder into a
 * list, and waitUntilStopped polls its state. A caller that wants a steady view sends SIGSTOP,
 * waits, and then lists.
 */
#include "open_files.h"

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

std::vector<OpenFile> openFilesOf(pid_t pid)
{
    std::vector<OpenFile> files;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return files;
    while (dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        OpenFile file{std::stoi(entry->d_name), folder + "/" + entry->d_name, ""};
        char target[4096];
        ssize_t length = readlink(file.path.c_str(), target, sizeof target);
        // The descriptor may have been closed since readdir returned it; such an entry is left
        // out. readlink adds no terminating null, hence the explicit length below.
        if (length <= 0) continue;
        file.target.assign(target, static_cast<size_t>(length));
        files.push_back(file);
    }
    closedir(listing);
    return files;
}

void waitUntilStopped(pid_t pid)
{
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    for (;;) {
        std::ifstream stat(statPath);
        std::stringstream text;
        text << stat.rdbuf();
        const std::string line = text.str();
        // The name may itself hold parentheses, so the last one counts: in "42 (a) b) T 1" the
        // state is T.
        size_t name = line.rfind(')');  // the state follows the command's name
        if (!stat || name == std::string::npos || name + 2 >= line.size()) return;
        const char state = line[name + 2];
        // Stopped, stopped by a tracer, zombie or dead: in these states the program runs no more
        // code of its own.
        if (state == 'T' || state == 't' || state == 'Z' || state == 'X') return;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}
