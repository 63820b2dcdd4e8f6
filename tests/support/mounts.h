// File systems of a test's own: a small tmpfs (to run out of inodes) and a
// single file mounted over another (as containers mount files). They live
// in a mount namespace of the test process, so nobody else sees them and
// they go when the process ends. Needs root, or user namespaces (then the
// process is root in its own namespace only, and cannot act as a second
// user).
#pragma once

#include <string>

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
