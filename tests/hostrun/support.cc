/*
 * Gives each test a folder of its own and two ways to run a program, both ending in an Outcome of
 * status, output and error text. Run calls the host inside the test process; Command starts the
 * hostrun executable and exchanges its streams through files in that folder. SetUp points TMPDIR
 * into the folder, so programs run either way put their temporary files there, and TearDown points
 * it back before letting the folder go.
 */
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bundle_under_test.h"

// POSIX leaves this declaration to the program. Passing environ on gives the child the TMPDIR that
// SetUp has set.
extern char **environ;

namespace hostrun_test {

std::ostream &operator<<(std::ostream &os, const Outcome &outcome) {
  return os << "status " << outcome.status << "\n--- out:\n" << outcome.out << "--- err:\n" << outcome.err;
}

// The system's temporary folder, as it was before any test pointed TMPDIR at
// a folder of its own.
const std::filesystem::path &SystemTemp() {
  // Fixed at the first call, which SetUp makes before it changes TMPDIR.
  static const std::filesystem::path dir = std::filesystem::temp_directory_path();
  return dir;
}

void HostrunTest::SetUp() {
  folder_.emplace(SystemTemp());
  root_ = folder_->path().string();
  temp_ = root_ + "/temp";
  // The folder has to exist, since temp_directory_path fails on a TMPDIR that is not a directory.
  std::filesystem::create_directory(temp_);
  ::setenv("TMPDIR", temp_.c_str(), 1);
}

void HostrunTest::TearDown() {
  ::setenv("TMPDIR", SystemTemp().c_str(), 1);
  folder_.reset();
}

void HostrunTest::WriteFile(const std::string &name, const std::string &bytes) const {
  std::ofstream(PathOf(name), std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string HostrunTest::ReadFile(const std::string &name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

hostrun::RunOptions HostrunTest::Options() {
  hostrun::RunOptions options;
  options.pluginPath = lbs_testing::BundleUnderTest(LBS_BUNDLE_PATH);
  return options;
}

Outcome HostrunTest::Run(std::string_view program, const hostrun::RunOptions &options) const {
  std::ostringstream out, err;
  Outcome outcome;
  // This name is what the messages expected by the tests begin with, as in "test.bas:3:".
  outcome.status = hostrun::RunProgram("test.bas", program, options, out, err);
  outcome.out = out.str();
  outcome.err = err.str();
  return outcome;
}

Outcome HostrunTest::Command(const std::vector<std::string> &args, const std::string &input) const {
  // With files instead of pipes, a child that prints a lot cannot block while the test waits for
  // it.
  const std::string in = root_ + "/stdin", out = root_ + "/stdout", err = root_ + "/stderr";
  // The temporary stream closes at the end of this statement, so the input is complete before the
  // child starts.
  std::ofstream(in, std::ios::binary) << input;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> command = {HOSTRUN_PATH};
  // A run against another bundle hands it on; a --plugin in args still wins.
  if (const std::string bundle = lbs_testing::BundleUnderTest(""); !bundle.empty()) {
    command.insert(command.end(), {"--plugin", bundle});
  }
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // These pointers lead into the strings of command, which must not change from here until the
  // child is started.
  for (std::string &a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  Outcome outcome;
  int spawned = posix_spawn(&pid, HOSTRUN_PATH, &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  EXPECT_EQ(spawned, 0) << "cannot start " << HOSTRUN_PATH;
  // Without a child, pid is not set and must not reach waitpid.
  if (spawned != 0) return outcome;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A death by signal is reported as a shell does: SIGTERM, 15, gives 143.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto slurp = [](const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  };
  outcome.out = slurp(out);
  outcome.err = slurp(err);
  return outcome;
}

void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

std::string ExamplePath(const std::string &name) { return std::string(EXAMPLES_DIR) + "/" + name; }

std::string ReadExample(const std::string &name) {
  std::ifstream in(ExamplePath(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace hostrun_test
