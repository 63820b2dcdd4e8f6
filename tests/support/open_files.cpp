#include "open_files.h"

#include <dirent.h>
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
        if (length <= 0) continue;
        file.target.assign(target, static_cast<size_t>(length));
        files.push_back(file);
    }
    closedir(listing);
    return files;
}
