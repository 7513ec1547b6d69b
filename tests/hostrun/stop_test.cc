// Ending a run from outside or by a limit: SIGINT and SIGTERM between
// statements and while a call yields, --max-steps and --timeout, and memory
// running out. Each test runs the hostrun command as a child and waits for
// the moment it prints, never for a length of time.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support.h"

namespace hostrun_test {
namespace {

// A hostrun child whose standard output the test reads as it comes.
class Child {
 public:
  Child(std::vector<std::string> args, rlim_t addressSpace = 0) {
    int toOut[2], toErr[2];
    if (::pipe(toOut) != 0 || ::pipe(toErr) != 0) return;
    args.insert(args.begin(), HOSTRUN_PATH);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (addressSpace) {
        struct rlimit limit = {addressSpace, addressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
      }
      ::dup2(toOut[1], STDOUT_FILENO);
      ::dup2(toErr[1], STDERR_FILENO);
      ::close(toOut[0]);
      ::close(toErr[0]);
      ::execv(HOSTRUN_PATH, argv.data());
      ::_exit(127);
    }
    ::close(toOut[1]);
    ::close(toErr[1]);
    out_ = toOut[0];
    err_ = toErr[0];
  }
  ~Child() {
    if (pid_ > 0) Finish();
  }

  // Reads standard output until it holds marker; false when it ended first.
  bool WaitFor(const std::string &marker) {
    while (out.find(marker) == std::string::npos) {
      if (!ReadSome(out_, &out)) return false;
    }
    return true;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Reads the rest of both outputs and gives the exit status (128 plus the
  // signal for a death by signal).
  int Finish() {
    while (ReadSome(out_, &out)) {
    }
    while (ReadSome(err_, &err)) {
    }
    ::close(out_);
    ::close(err_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string out, err;

 private:
  static bool ReadSome(int fd, std::string *into) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into->append(buffer, static_cast<size_t>(n));
    return n > 0;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

class Stopping : public HostrunTest {
 protected:
  bool PluginCopyLeft() const {
    for (const auto &entry : std::filesystem::directory_iterator(temp())) {
      if (entry.path().filename().string().rfind("hostemu-plugin", 0) == 0) return true;
    }
    return false;
  }
};

struct SignalCase {
  const char *name;
  int signal;
  bool atAYield;  // in a call into the plugin that yields, not between statements
  int status;
  const char *message;
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class StopSignals : public Stopping, public ::testing::WithParamInterface<SignalCase> {};

// Between statements the program unwinds: its stream is released and
// closed, so the host's accounting finds nothing and the bytes are there.
TEST_P(StopSignals, EndTheProgramWithTheShellsStatus) {
  const SignalCase &c = GetParam();
  std::vector<std::string> args;
  if (c.atAYield) {
    WriteFile("p.bas", "Print \"start\"\nMisuseQZT.Spin\nPrint \"not reached\"\n");
    args = {"--plugin", HOSTRUN_FIXTURE_PATH, PathOf("p.bas")};
  } else {
    WriteFile("p.bas",
              "Dim s As LargeBinaryStreamQZT = "
              "SpecialFolder.Temporary.Child(\"kept.dat\").CreateLargeBinaryStreamQZT(\"a\", \"b\")\n"
              "s.Write(\"kept\")\n"
              "Print \"start\"\n"
              "While True\n"
              "Wend\n");
    args = {PathOf("p.bas")};
  }
  Child child(args);
  ASSERT_TRUE(child.WaitFor(c.atAYield ? "start\nyielding\n" : "start\n")) << child.err;
  child.Signal(c.signal);
  EXPECT_EQ(child.Finish(), c.status) << child.err;
  EXPECT_EQ(child.err, PathOf("p.bas") + c.message);
  EXPECT_FALSE(PluginCopyLeft());
  if (!c.atAYield) {
    EXPECT_EQ(ReadFile("kept.dat"), "kept");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stopping, StopSignals,
    ::testing::Values(
        SignalCase{"InterruptBetweenStatements", SIGINT, false, 130, ":4: stopped by SIGINT\n"},
        SignalCase{"TerminateBetweenStatements", SIGTERM, false, 143, ":4: stopped by SIGTERM\n"},
        SignalCase{"InterruptAtAYield", SIGINT, true, 130, ":2: stopped by SIGINT while a call yielded\n"},
        SignalCase{"TerminateAtAYield", SIGTERM, true, 143, ":2: stopped by SIGTERM while a call yielded\n"}),
    CaseName<SignalCase>);

struct LimitCase {
  const char *name;
  std::vector<std::string> option;
  const char *message;
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class StopLimits : public Stopping, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(StopLimits, EndTheProgramWithStatus124) {
  WriteFile("p.bas", "Print \"start\"\nWhile True\nWend\n");
  std::vector<std::string> args = GetParam().option;
  args.push_back(PathOf("p.bas"));
  Outcome outcome = Command(args);
  EXPECT_EQ(outcome.status, hostrun::kExitLimit) << outcome;
  EXPECT_EQ(outcome.out, "start\n");
  EXPECT_EQ(outcome.err, PathOf("p.bas") + GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Stopping, StopLimits,
    ::testing::Values(LimitCase{"Steps", {"--max-steps", "1000"}, ":2: stopped after 1000 steps (--max-steps)\n"},
                      LimitCase{"Time", {"--timeout", "0.2"}, ":2: stopped after 0.2 s (--timeout)\n"}),
    CaseName<LimitCase>);

TEST_F(Stopping, AProgramWithinItsLimitsRunsToItsEnd) {
  Outcome outcome =
      Command({"--max-steps", "100", "--timeout", "60", "-"}, "For i As Integer = 1 To 3\nNext\nPrint \"done\"");
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.out, "done\n");
}

// The sanitizers reserve more address space than any such limit allows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceCanBeLimited = false;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// A string doubled without end runs out of memory; the program catches
// that and carries on, and what it printed before is all there.
TEST_F(Stopping, RunningOutOfMemoryIsAnExceptionTheProgramCatches) {
  if (!kAddressSpaceCanBeLimited) GTEST_SKIP() << "the address space of a sanitized build cannot be limited";
  WriteFile("p.bas",
            "Print \"start\"\n"
            "Dim s As String = \"x\"\n"
            "Try\n"
            "  While True\n"
            "    s = s + s\n"
            "  Wend\n"
            "Catch e As OutOfMemoryException\n"
            "  s = \"\"\n"
            "  Print \"caught\", e.Message\n"
            "End Try\n"
            "Print \"after\"\n");
  Child child({PathOf("p.bas")}, rlim_t{768} << 20);
  EXPECT_EQ(child.Finish(), 0) << child.err;
  EXPECT_EQ(child.out, "start\ncaught\tout of memory\nafter\n");
  EXPECT_EQ(child.err, "");
}

}  // namespace
}  // namespace hostrun_test
