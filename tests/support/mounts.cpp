#include "mounts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

const bool ROOT_AT_START = geteuid() == 0;

bool writeProcFile(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

// As `unshare -r -m`: root of a user namespace of its own, mapped to the
// user that started it.
bool enterUserNamespace(std::string& whyNot)
{
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        whyNot = std::string("no user namespace: ") + std::strerror(errno);
        return false;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny") || !writeProcFile("/proc/self/uid_map", "0 " + uid + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + gid + " 1")) {
        whyNot = "the user namespace cannot be mapped";
        return false;
    }
    return true;
}

}  // namespace

bool startedAsRoot() { return ROOT_AT_START; }

bool enterPrivateMounts(std::string& whyNot)
{
    static int entered = -1;
    static std::string reason;
    if (entered < 0) {
        bool inside = ROOT_AT_START ? unshare(CLONE_NEWNS) == 0 : enterUserNamespace(reason);
        if (ROOT_AT_START && !inside) reason = std::string("no mount namespace: ") + std::strerror(errno);
        // Mounts made here must not reach the namespace we came from.
        if (inside && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = std::string("mounts cannot be made private: ") + std::strerror(errno);
            inside = false;
        }
        entered = inside ? 1 : 0;
    }
    whyNot = reason;
    return entered == 1;
}

TestMount::TestMount(const std::string& source, const std::string& target, const char* type,
                     unsigned long flags, const std::string& options)
{
    if (mount(source.c_str(), target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) == 0)
        point = target;
    else
        error = "mount " + target + ": " + std::strerror(errno);
}

TestMount::~TestMount()
{
    if (!point.empty()) umount2(point.c_str(), MNT_DETACH);
}
