// File systems of a test's own: a small tmpfs (to run out of inodes) and a
// single file mounted over another (as containers mount files). They live
// in a mount namespace of the test process, so nobody else sees them and
// they go when the process ends. Needs root, or user namespaces (then the
// process is root in its own namespace only, and cannot act as a second
// user).
#pragma once

#include <string>
#include <vector>

// Whether the test process was started by root, before any namespace.
bool startedAsRoot();

// Moves the test process into a private mount namespace once; false, with
// the reason, where the system allows none.
bool enterPrivateMounts(std::string& whyNot);

// A mount made by the test, undone when it goes out of scope.
struct TestMount {
    std::string point;  // empty when the mount failed
    std::string error;  // then why
    TestMount(const std::string& source, const std::string& target, const char* type, unsigned long flags,
              const std::string& options);
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
};

// A file system image of `type` (ext2, ext4, btrfs ...) of `mebibytes`,
// made by mkfs.TYPE with `options` in `folder` and mounted through a loop
// device on `folder`/mnt, in the private mount namespace; unmounted (and
// the loop device freed) when it goes out of scope. Needs root and
// enterPrivateMounts.
struct ImageMount {
    std::string point;  // empty when it could not be made
    std::string error;  // then why
    ImageMount(const std::string& folder, const std::string& type, int mebibytes,
               const std::vector<std::string>& options = {});
    ~ImageMount();
    ImageMount(const ImageMount&) = delete;
    ImageMount& operator=(const ImageMount&) = delete;
};

// tests/support/failing_fs.cpp run by `program` over `backing` on `point`:
// writes to `failingName` past `offset` fail with `error`; the calls that
// flush or name files are logged in `log`. Unmounted, and the file
// system's process waited for, when it goes out of scope. Needs root and
// enterPrivateMounts.
struct FailingMount {
    std::string point;
    std::string error;
    int process = -1;
    FailingMount(const std::string& program, const std::string& backing, const std::string& mountPoint,
                 const std::string& failingName, long long offset, int failure, const std::string& log);
    ~FailingMount();
    FailingMount(const FailingMount&) = delete;
    FailingMount& operator=(const FailingMount&) = delete;
};
