/*
 * Forks test code into a process of its own and turns its end into one int; the second function,
 * meant for such a child, gives up root for good.
 */
#include "child_process.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace lbs_testing {

int RunInChild(const std::function<int()> &body) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Death by signal 9 gives 128 + 9 = 137; -1 is left for a failed fork or wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool BecomeUnprivileged(const std::string &folder) {
  if (geteuid() != 0) return true;
  const passwd *nobody = getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) return false;
  std::error_code error;
  if (chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    // lchown changes a symbolic link itself, not the target it points to.
    if (lchown(entry.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return false;
  }
  if (error) return false;
  // The uid goes last: once root is gone, setgroups and setgid would be refused.
  if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) return false;
  // The folders above it must let nobody through, too.
  return geteuid() != 0 && setuid(0) != 0 && access(folder.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace lbs_testing
