// A file system that fails on request, for the fault tests: every file of
// a backing folder, passed through, but for writes to one name past a
// given offset, which fail with a given error (as a full or broken disk
// would), and a log of the calls that make a file durable or give it a
// name. It has no unnamed files and no fallocate, as many network and
// FUSE file systems have not.
//
//   quillet_failing_fs BACKING MOUNTPOINT NAME OFFSET ERRNO LOG
//
// NAME is a path in the file system ("/board.pcb"), "-" for none; ERRNO a
// number (28 for ENOSPC, 5 for EIO). Runs in the foreground until
// unmounted.

#define FUSE_USE_VERSION 31

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string backing;
std::string failingName;
off_t failingOffset = 0;
int failingError = EIO;
int logFd = -1;

std::string real(const char* path) { return backing + path; }

int result(int returned) { return returned < 0 ? -errno : returned; }

void note(const char* what, const char* path, const char* other = nullptr)
{
    std::string line = std::string(what) + " " + path + (other ? std::string(" ") + other : "") + "\n";
    (void)!write(logFd, line.data(), line.size());
}

int doGetattr(const char* path, struct stat* info, fuse_file_info*) { return result(lstat(real(path).c_str(), info)); }

int doReadlink(const char* path, char* buffer, size_t size)
{
    ssize_t length = readlink(real(path).c_str(), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int doMkdir(const char* path, mode_t mode) { return result(mkdir(real(path).c_str(), mode)); }
int doUnlink(const char* path)
{
    note("unlink", path);
    return result(unlink(real(path).c_str()));
}
int doRmdir(const char* path) { return result(rmdir(real(path).c_str())); }
int doSymlink(const char* target, const char* path) { return result(symlink(target, real(path).c_str())); }

int doRename(const char* from, const char* to, unsigned int flags)
{
    note(flags != 0 ? "exchange" : "rename", from, to);
    return result(renameat2(AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags));
}

int doLink(const char* from, const char* to)
{
    note("link", from, to);
    return result(link(real(from).c_str(), real(to).c_str()));
}

int doChmod(const char* path, mode_t mode, fuse_file_info*) { return result(chmod(real(path).c_str(), mode)); }
int doChown(const char* path, uid_t user, gid_t group, fuse_file_info*)
{
    return result(lchown(real(path).c_str(), user, group));
}

int doTruncate(const char* path, off_t length, fuse_file_info* file)
{
    return result(file != nullptr ? ftruncate(static_cast<int>(file->fh), length)
                                  : truncate(real(path).c_str(), length));
}

int doOpen(const char* path, fuse_file_info* file)
{
    int fd = open(real(path).c_str(), file->flags & ~O_NOFOLLOW);
    if (fd < 0) return -errno;
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int doCreate(const char* path, mode_t mode, fuse_file_info* file)
{
    note("create", path);
    int fd = open(real(path).c_str(), file->flags, mode);
    if (fd < 0) return -errno;
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int doRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    return result(static_cast<int>(pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int doWrite(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    if (failingName == path && offset + static_cast<off_t>(size) > failingOffset) return -failingError;
    return result(static_cast<int>(pwrite(static_cast<int>(file->fh), buffer, size, offset)));
}

int doStatfs(const char* path, struct statvfs* info) { return result(statvfs(real(path).c_str(), info)); }

int doRelease(const char*, fuse_file_info* file)
{
    close(static_cast<int>(file->fh));
    return 0;
}

int doFsync(const char* path, int dataOnly, fuse_file_info* file)
{
    note(dataOnly ? "fdatasync" : "fsync", path);
    return result(dataOnly ? fdatasync(static_cast<int>(file->fh)) : fsync(static_cast<int>(file->fh)));
}

int doSetxattr(const char* path, const char* name, const char* value, size_t size, int flags)
{
    return result(lsetxattr(real(path).c_str(), name, value, size, flags));
}

int doGetxattr(const char* path, const char* name, char* value, size_t size)
{
    return result(static_cast<int>(lgetxattr(real(path).c_str(), name, value, size)));
}

int doListxattr(const char* path, char* list, size_t size)
{
    return result(static_cast<int>(llistxattr(real(path).c_str(), list, size)));
}

int doRemovexattr(const char* path, const char* name) { return result(lremovexattr(real(path).c_str(), name)); }

int doReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    DIR* folder = opendir(real(path).c_str());
    if (folder == nullptr) return -errno;
    while (dirent* entry = readdir(folder)) fill(buffer, entry->d_name, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    closedir(folder);
    return 0;
}

int doUtimens(const char* path, const struct timespec times[2], fuse_file_info*)
{
    return result(utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int doAccess(const char* path, int mode) { return result(access(real(path).c_str(), mode)); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s BACKING MOUNTPOINT NAME OFFSET ERRNO LOG\n", argv[0]);
        return 1;
    }
    // Goes with the test that started it, whatever ends that.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    backing = argv[1];
    failingName = std::strcmp(argv[3], "-") == 0 ? "" : argv[3];
    failingOffset = std::strtoll(argv[4], nullptr, 10);
    failingError = std::atoi(argv[5]);
    logFd = open(argv[6], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) {
        std::perror(argv[6]);
        return 1;
    }
    fuse_operations operations{};
    operations.getattr = doGetattr;
    operations.readlink = doReadlink;
    operations.mkdir = doMkdir;
    operations.unlink = doUnlink;
    operations.rmdir = doRmdir;
    operations.symlink = doSymlink;
    operations.rename = doRename;
    operations.link = doLink;
    operations.chmod = doChmod;
    operations.chown = doChown;
    operations.truncate = doTruncate;
    operations.open = doOpen;
    operations.create = doCreate;
    operations.read = doRead;
    operations.write = doWrite;
    operations.statfs = doStatfs;
    operations.release = doRelease;
    operations.fsync = doFsync;
    operations.setxattr = doSetxattr;
    operations.getxattr = doGetxattr;
    operations.listxattr = doListxattr;
    operations.removexattr = doRemovexattr;
    operations.readdir = doReaddir;
    operations.utimens = doUtimens;
    operations.access = doAccess;
    // In the foreground, on one thread; root's test sees every file as in
    // the backing folder, permissions checked by the kernel.
    char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), const_cast<char*>("-o"),
                             const_cast<char*>("default_permissions,allow_other"), argv[2], nullptr};
    return fuse_main(6, fuseArguments, &operations, nullptr);
}
