// Streams with Yield set: their transfers run on the File Manager's worker
// while the host yields, which is when hostrun keeps its progress line
// alive on a terminal's standard error and stays silent anywhere else.

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string_view>

#include "fm_testing.h"
#include "support.h"

extern char **environ;

namespace hostrun_test {
namespace {

using YieldingTransfers = HostrunTest;

TEST_F(YieldingTransfers, CopyExampleCopiesBothForks) {
  Outcome outcome = Command({ExamplePath("copy.bas")});
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, ReadExample("copy.expected"));
  EXPECT_TRUE(std::filesystem::is_empty(temp()));
}

TEST_F(YieldingTransfers, GiveTheBytesOfSynchronousOnes) {
  Outcome outcome =
      Run("Dim f As FolderItem = SpecialFolder.Temporary.Child(\"y.dat\")\n"
          "Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT(\"TEXT\", \"ttxt\")\n"
          "s.Yield = True\n"
          "s.WriteLong(&h01020304)\ns.Write(\"yield\")\n"
          "Dim m As New MemoryBlock(3)\nm.StringValue(0, 3) = \"abc\"\ns.WriteBlock(m, 3)\n"
          "s.Position = 0\ns.Yield = False\n"
          "Print Hex(s.ReadLong), s.Read(5), s.ReadBlock(3).StringValue(0, 3)\n"
          "s.Position = 0\ns.Yield = True\n"
          "Print Hex(s.ReadLong), s.Read(5), s.ReadBlock(3).StringValue(0, 3), s.ReadByte, s.Lasterror\n");
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.out, "1020304\tyield\tabc\n1020304\tyield\tabc\t0\t-39\n");
}

TEST_F(YieldingTransfers, AHostWithoutYieldStillCompletesThem) {
  hostrun::RunOptions options = Options();
  options.host.withheld = {"REALYieldToRB"};
  Outcome outcome =
      Run("Dim s As LargeBinaryStreamQZT = SpecialFolder.Temporary.Child(\"y.dat\").CreateLargeBinaryStreamQZT(\"a\", "
          "\"b\")\n"
          "s.Yield = True\ns.Write(\"spin\")\ns.Position = 0\nPrint s.Read(4), s.Lasterror",
          options);
  EXPECT_EQ(outcome.out, "spin\t0\n") << outcome;
}

TEST_F(YieldingTransfers, ProgressIsSilentWhenStandardOutputIsNoTerminal) {
  Outcome outcome = Command({"--progress", ExamplePath("copy.bas")});
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.out, ReadExample("copy.expected"));
  EXPECT_EQ(outcome.err, "");
}

// A terminal for the progress line that releases the held transfer once a
// line has been drawn twice, whatever it says: the test waits on the
// drawing itself, and a wrong line fails the test rather than holding it.
class ReleasingTerminal : public std::stringbuf {
 protected:
  int sync() override {
    if (++draws_ == 2) FMTestHoldAsync(false);
    return std::stringbuf::sync();
  }

 private:
  int draws_ = 0;
};

// The progress line names the call that yields, is redrawn while it lasts
// and goes away when it returns; the program's own output stays apart. It
// tells how far the fork being read through is (as the call began), and
// nothing of the kind for a fork being written, whose size is not known.
struct HeldCallCase {
  const char *name;
  const char *program;
  const char *line;  // the progress line, drawn while the call is held
  const char *out;
};

void PrintTo(const HeldCallCase &c, std::ostream *os) { *os << c.name; }

class ProgressLine : public YieldingTransfers, public ::testing::WithParamInterface<HeldCallCase> {};

TEST_P(ProgressLine, LastsWhileACallYields) {
  const HeldCallCase &c = GetParam();
  hostrun::RunOptions options = Options();
  options.progress = true;
  const std::string line = std::string("\rtest.bas:") + c.line + "\033[K";
  ReleasingTerminal terminal;
  std::ostream err(&terminal);
  std::ostringstream out;
  FMTestHoldAsync(true);
  int status =
      hostrun::RunProgram("test.bas",
                          std::string("Print \"start\"\n"
                                      "Dim f As FolderItem = SpecialFolder.Temporary.Child(\"p.dat\")\n"
                                      "Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT(\"a\", \"b\")\n"
                                      "s.Write(\"12345678\")\n") +
                              c.program,
                          options, out, err);
  EXPECT_EQ(status, 0) << terminal.str();
  EXPECT_EQ(out.str(), std::string("start\n") + c.out);
  const std::string drawn = terminal.str();
  EXPECT_EQ(drawn.rfind(line, 0), 0u) << drawn;
  EXPECT_NE(drawn.find(line, 1), std::string::npos) << drawn;
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "\r\033[K") << drawn;
}

INSTANTIATE_TEST_SUITE_P(
    YieldingTransfers, ProgressLine,
    ::testing::Values(HeldCallCase{"AWriteThatGrowsTheFork",
                                   "s.Yield = True\n"
                                   "s.Write(\"held\")\n"
                                   "Print s.Lasterror, s.Length",
                                   "6: LargeBinaryStreamQZT.Write(\"held\")  0 B moved", "0\t12\n"},
                      HeldCallCase{"AReadOfAForkReadThrough",
                                   "s.Position = 0\n"
                                   "Print s.Read(2)\n"
                                   "s.Yield = True\n"
                                   "Print s.Read(4)",
                                   "8: LargeBinaryStreamQZT.Read(4)  25% of 8 B, 0 B moved", "12\n3456\n"}),
    CaseName<HeldCallCase>);

// hostrun decides by itself whether its standard error is a terminal that
// can redraw a line. Among many short transfers, some are still pending
// when the plugin first looks, and those count the bytes they carried.
struct TerminalCase {
  const char *name;
  bool errorIsTheTerminal;
  const char *term;
  bool shown;
};

void PrintTo(const TerminalCase &c, std::ostream *os) { *os << c.name; }

class ProgressTerminals : public YieldingTransfers, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(ProgressTerminals, ShowTheLineOnlyWhereAPersonReadsIt) {
  const TerminalCase &c = GetParam();
  WriteFile("many.bas",
            "Dim s As LargeBinaryStreamQZT = "
            "SpecialFolder.Temporary.Child(\"m.dat\").CreateLargeBinaryStreamQZT(\"a\", \"b\")\n"
            "s.Yield = True\n"
            "For i As Integer = 1 To 200\n"
            "  s.Write(\"four\")\n"
            "Next\n"
            "s.Position = 0\n"
            "For i As Integer = 1 To 200\n"
            "  Call s.Read(4)\n"
            "Next\n"
            "Print \"length\", s.Length\n");
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, slave, 1);
  if (c.errorIsTheTerminal) {
    posix_spawn_file_actions_adddup2(&files, slave, 2);
  } else {
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&files, master);
  std::string path = HOSTRUN_PATH, option = "--progress", program = PathOf("many.bas");
  char *argv[] = {path.data(), option.data(), program.data(), nullptr};
  std::vector<std::string> environment;
  for (char **e = environ; *e; ++e) {
    if (std::string_view(*e).rfind("TERM=", 0) != 0) environment.push_back(*e);
  }
  environment.push_back(std::string("TERM=") + c.term);
  std::vector<char *> envp;
  for (std::string &e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  int spawned = posix_spawn(&pid, HOSTRUN_PATH, &files, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  ::close(slave);
  ASSERT_EQ(spawned, 0);
  std::string seen;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
  // The terminal turns each line end into \r\n.
  if (!c.shown) {
    EXPECT_EQ(seen, "length\t800\r\n");
    return;
  }
  EXPECT_NE(seen.find("\r" + program + ":4: LargeBinaryStreamQZT.Write(\"four\")  "), std::string::npos) << seen;
  EXPECT_NE(seen.find(" B moved, "), std::string::npos) << "bytes and a rate once a yielding call has returned";
  // The file read back has a known size; while it was written it had none.
  const std::string writing = "\r" + program + ":4: ", reading = "\r" + program + ":8: ";
  EXPECT_NE(seen.find(reading + "LargeBinaryStreamQZT.Read(4)  "), std::string::npos) << seen;
  for (size_t at = 0; (at = seen.find("\r" + program, at)) != std::string::npos; ++at) {
    const std::string drawn = seen.substr(at, seen.find('\033', at) - at);
    if (drawn.rfind(writing, 0) == 0) {
      EXPECT_EQ(drawn.find('%'), std::string::npos) << drawn;
    } else if (drawn.rfind(reading, 0) == 0) {
      EXPECT_NE(drawn.find("% of 800 B, "), std::string::npos) << drawn;
    }
  }
  const std::string end = "\r\033[Klength\t800\r\n";
  ASSERT_GE(seen.size(), end.size());
  EXPECT_EQ(seen.substr(seen.size() - end.size()), end);
}

INSTANTIATE_TEST_SUITE_P(YieldingTransfers, ProgressTerminals,
                         ::testing::Values(TerminalCase{"OnATerminal", true, "xterm", true},
                                           TerminalCase{"OnADumbTerminal", true, "dumb", false},
                                           TerminalCase{"StandardErrorElsewhere", false, "xterm", false}),
                         CaseName<TerminalCase>);

}  // namespace
}  // namespace hostrun_test
