/*
 * Sets up mounts for tests and takes them down again through scoped objects. A test first calls
 * enterPrivateMounts, which moves the process into its own mount namespace, and then builds mount
 * objects. Their constructors report failure through an empty `point` and a filled `error` instead
 * of throwing, and their destructors unmount only when `point` is set. The image and FUSE variants
 * run outside programs through program_run.
 */
#include "mounts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "program_run.h"

namespace {

// Taken during static initialization, because geteuid() also returns 0 once enterUserNamespace has
// mapped the user to root.
const bool ROOT_AT_START = geteuid() == 0;

bool writeProcFile(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The text must go out in a single write: the kernel takes an ID map in one call and refuses a
    // second.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

// As `unshare -r -m`: root of a user namespace of its own, mapped to the
// user that started it.
bool enterUserNamespace(std::string& whyNot)
{
    // Both IDs are read before unshare; in the new namespace they show as the overflow ID until
    // the maps are written.
    const std::string uid = std::to_string(geteuid());
    const std::string gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        whyNot = std::string("no user namespace: ") + std::strerror(errno);
        return false;
    }
    // Without privileges, gid_map is accepted only after setgroups has been denied, so the order
    // matters. For user 1000 the map reads "0 1000 1": ID 0 inside is 1000 outside, for a range of
    // one.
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
    // The outcome is kept for the life of the process: -1 is untried, 0 failed, 1 inside. Later
    // calls repeat the first answer and its reason, failures included, without another unshare.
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
    // Empty options are passed as a null data pointer.
    if (mount(source.c_str(), target.c_str(), type, flags, options.empty() ? nullptr : options.c_str()) == 0)
        point = target;
    else
        error = "mount " + target + ": " + std::strerror(errno);
}

TestMount::~TestMount()
{
    // A lazy unmount detaches the tree at once even if a file in it is still open.
    if (!point.empty()) umount2(point.c_str(), MNT_DETACH);
}

namespace {

void unmount(const std::string& point)
{
    // The plain unmount comes first because it has finished with the file system when it returns;
    // the lazy one is for a mount that is still busy.
    if (umount2(point.c_str(), 0) != 0) umount2(point.c_str(), MNT_DETACH);
}

}  // namespace

ImageMount::ImageMount(const std::string& folder, const std::string& type, int mebibytes,
                       const std::vector<std::string>& options)
{
    const std::string image = folder + "/" + type + ".img";
    const std::string target = folder + "/mnt";
    int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Shifting by 20 turns mebibytes into bytes, so 8 gives 8388608. ftruncate sets the length
    // without writing data, which leaves the image sparse.
    bool sized = fd >= 0 && ftruncate(fd, static_cast<off_t>(mebibytes) << 20) == 0;
    if (fd >= 0) close(fd);
    // A mnt folder left from an earlier mount in the same folder is used again.
    if (!sized || (mkdir(target.c_str(), 0755) != 0 && errno != EEXIST)) {
        error = "cannot make " + image + ": " + std::strerror(errno);
        return;
    }
    std::vector<std::string> mkfs = {"mkfs." + type};
    mkfs.insert(mkfs.end(), options.begin(), options.end());
    mkfs.push_back(image);
    ProgramRun made = runPiped(mkfs);
    if (!made.exited || made.status != 0) {
        error = "mkfs." + type + " failed (e2fsprogs, btrfs-progs): " + made.err;
        return;
    }
    // mount -o loop sets the loop device to go with the last unmount.
    ProgramRun mounted = runPiped({"mount", "-t", type, "-o", "loop", image, target});
    if (!mounted.exited || mounted.status != 0) {
        error = "mount -o loop " + image + " failed (no loop devices?): " + mounted.err;
        return;
    }
    point = target;
}

ImageMount::~ImageMount()
{
    if (!point.empty()) unmount(point);
}

FailingMount::FailingMount(const std::string& program, const std::string& backing, const std::string& mountPoint,
                           const std::string& failingName, long long offset, int failure, const std::string& log)
{
    struct stat before;
    // The device number before mounting is the reference that the wait below compares with.
    if (stat(mountPoint.c_str(), &before) != 0) {
        error = mountPoint + ": " + std::strerror(errno);
        return;
    }
    RunOptions options;
    options.timeLimit = std::chrono::seconds(600);
    PipedProgram daemon = startPiped({program, backing, mountPoint, failingName, std::to_string(offset),
                                      std::to_string(failure), log},
                                     options);
    if (!daemon.started) {
        error = "cannot start " + program;
        return;
    }
    closeFd(daemon.in);
    closeFd(daemon.out);
    closeFd(daemon.err);
    process = daemon.pid;
    // Mounted once the mount point is another file system.
    for (int wait = 0; wait < 500; ++wait) {
        struct stat now;
        // Up to 500 looks, 10 ms apart, give the daemon about five seconds. A changed st_dev shows
        // that the mount is up.
        if (stat(mountPoint.c_str(), &now) == 0 && now.st_dev != before.st_dev) {
            point = mountPoint;
            return;
        }
        usleep(10000);
    }
    error = "the FUSE file system did not come up (fuse3, /dev/fuse)";
}

FailingMount::~FailingMount()
{
    // Unmounting has to come before the wait, since it is what lets the daemon end. A daemon that
    // never mounted gets SIGTERM instead, or waitForChild would block on it.
    if (!point.empty()) unmount(point);
    if (process > 0) {
        if (point.empty()) kill(process, SIGTERM);
        waitForChild(process);
    }
}
