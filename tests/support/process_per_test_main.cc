// The main of a test program whose tests each need a process of their own:
// the plugin linked into bridge_tests starts once per process, as it does in
// a real host, so two of its tests cannot share one.
//
// Asked for one test by name (as CTest asks), or to list the tests, it is
// gtest's own main. Asked for more (no filter, or a pattern), it runs each
// selected test in a fresh process of this program, one after another,
// prints a line per test, the output of those that fail, and a summary.
#include <errno.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char **environ;

namespace {

// A filter that names one test and nothing else.
bool NamesOneTest(const std::string &filter) {
  return filter.find_first_of("*?:-") == std::string::npos && filter.find('.') != std::string::npos;
}

// Runs this program with `args`, gathering what it writes on both streams.
// Its exit status, or -1 when it could not be started or was killed.
int RunSelf(const char *self, const std::vector<std::string> &args, std::string *output) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char *> argv{const_cast<char *>(self)};
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    *output = std::string("cannot start ") + self + ": " + strerror(spawned);
    return -1;
  }
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      output->append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR)
      break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    *output += std::string("\nkilled by signal ") + strsignal(WTERMSIG(status)) + "\n";
    return -1;
  }
  return WEXITSTATUS(status);
}

// The full names of the tests the filter selects, from gtest's own listing:
// "Suite." lines, then one indented line per test. False when it cannot list.
bool SelectedTests(const char *self, const std::vector<std::string> &flags, std::vector<std::string> *names) {
  std::vector<std::string> args = flags;
  args.push_back("--gtest_list_tests");
  std::string listing;
  if (RunSelf(self, args, &listing) != 0) {
    std::fputs(listing.c_str(), stderr);
    return false;
  }
  std::string suite;
  size_t start = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    std::string name = line.substr(0, line.find("  #"));
    if (line[0] != ' ') {
      suite = name;
    } else {
      names->push_back(suite + name.substr(name.find_first_not_of(' ')));
    }
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string filter = GTEST_FLAG_GET(filter);
  if (GTEST_FLAG_GET(list_tests) || NamesOneTest(filter)) return RUN_ALL_TESTS();

  // gtest took its own flags out of argv; the children get the filter back
  // and the flags that change which tests exist.
  std::vector<std::string> flags{"--gtest_filter=" + filter};
  if (GTEST_FLAG_GET(also_run_disabled_tests)) flags.push_back("--gtest_also_run_disabled_tests");
  const char *self = "/proc/self/exe";
  char path[4096];
  ssize_t length = readlink(self, path, sizeof path - 1);
  if (length > 0) {
    path[length] = '\0';
    self = path;
  }

  std::vector<std::string> tests;
  if (!SelectedTests(self, flags, &tests)) return 1;
  std::printf("[==========] %zu tests, each in a process of its own (the plugin starts once per process)\n",
              tests.size());
  std::vector<std::string> failed;
  for (const std::string &test : tests) {
    std::printf("[ RUN      ] %s\n", test.c_str());
    std::fflush(stdout);
    std::vector<std::string> args = flags;
    args[0] = "--gtest_filter=" + test;
    std::string output;
    if (RunSelf(self, args, &output) == 0) {
      std::printf("[       OK ] %s\n", test.c_str());
    } else {
      std::fputs(output.c_str(), stdout);
      std::printf("[  FAILED  ] %s\n", test.c_str());
      failed.push_back(test);
    }
  }
  std::printf("[==========] %zu tests ran.\n[  PASSED  ] %zu tests.\n", tests.size(), tests.size() - failed.size());
  if (!failed.empty()) {
    std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
    for (const std::string &test : failed) std::printf("[  FAILED  ] %s\n", test.c_str());
  }
  return failed.empty() ? 0 : 1;
}
