// Running part of a test in a forked child: for what must not touch the test
// process itself (lowered limits, a dropped user).
#pragma once

#include <functional>
#include <string>

namespace lbs_testing {

// The exit status of a child that could not become an unprivileged user.
inline constexpr int kCannotDropPrivileges = 77;

// Runs body in a forked child and gives what it returned (0 to 255), or 128
// plus the signal that ended it. The child ends with _exit, running no
// destructors and no exit handlers of the test process.
int RunInChild(const std::function<int()> &body);

// In a child: makes the process one that file permissions apply to. A
// process that is not root already is; root becomes "nobody", after giving
// it `folder` and everything in it. False when that cannot be done, or when
// nobody cannot reach the folder.
bool BecomeUnprivileged(const std::string &folder);

}  // namespace lbs_testing
