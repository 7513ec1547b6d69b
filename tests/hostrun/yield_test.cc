// Streams with Yield set: their transfers run on the File Manager's worker
// while the host yields, which is when hostrun keeps its progress line
// alive on a terminal and stays silent anywhere else.

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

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
  Outcome outcome = Run(
      "Dim f As FolderItem = SpecialFolder.Temporary.Child(\"y.dat\")\n"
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
  Outcome outcome = Run(
      "Dim s As LargeBinaryStreamQZT = SpecialFolder.Temporary.Child(\"y.dat\").CreateLargeBinaryStreamQZT(\"a\", \"b\")\n"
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

// The progress line names the call that yields and goes away when it
// returns. The File Manager holds the transfer for a while, so that the
// host yields for as long.
TEST_F(YieldingTransfers, ProgressLineLastsWhileACallYields) {
  hostrun::RunOptions options = Options();
  options.progress = true;
  FMTestHoldAsync(true);
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    FMTestHoldAsync(false);
  });
  Outcome outcome = Run(
      "Print \"start\"\n"
      "Dim s As LargeBinaryStreamQZT = SpecialFolder.Temporary.Child(\"p.dat\").CreateLargeBinaryStreamQZT(\"a\", \"b\")\n"
      "s.Yield = True\n"
      "s.Write(\"held\")\n"
      "Print s.Lasterror, s.Length",
      options);
  release.join();
  EXPECT_EQ(outcome.status, 0) << outcome;
  const std::string line = "\rtest.bas:4: LargeBinaryStreamQZT.Write(\"held\") ";
  size_t first = outcome.out.find(line);
  ASSERT_NE(first, std::string::npos) << outcome;
  EXPECT_EQ(outcome.out.substr(0, first), "start\n");
  // Redrawn while it lasts, then cleared before the next line of output.
  EXPECT_NE(outcome.out.find(line, first + 1), std::string::npos) << outcome;
  EXPECT_NE(outcome.out.find(" yields\033[K"), std::string::npos);
  const std::string end = "\033[K\r\033[K0\t4\n";
  EXPECT_EQ(outcome.out.substr(outcome.out.size() - end.size()), end) << outcome;
}

// hostrun decides by itself that its standard output is a terminal. Among
// many short transfers, some are still pending when the plugin first looks.
TEST_F(YieldingTransfers, ProgressLineOnATerminal) {
  WriteFile("many.bas",
            "Dim s As LargeBinaryStreamQZT = SpecialFolder.Temporary.Child(\"m.dat\").CreateLargeBinaryStreamQZT(\"a\", \"b\")\n"
            "s.Yield = True\n"
            "For i As Integer = 1 To 3000\n"
            "  s.WriteLong(i)\n"
            "Next\n"
            "Print \"length\", s.Length\n");
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, slave, 1);
  posix_spawn_file_actions_addclose(&files, master);
  std::string path = HOSTRUN_PATH, option = "--progress", program = PathOf("many.bas");
  char *argv[] = {path.data(), option.data(), program.data(), nullptr};
  pid_t pid;
  int spawned = posix_spawn(&pid, HOSTRUN_PATH, &files, nullptr, argv, environ);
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
  EXPECT_NE(seen.find("\r" + program + ":4: LargeBinaryStreamQZT.WriteLong("), std::string::npos) << seen;
  // The terminal turns each line end into \r\n.
  const std::string end = "\r\033[Klength\t12000\r\n";
  ASSERT_GE(seen.size(), end.size());
  EXPECT_EQ(seen.substr(seen.size() - end.size()), end);
}

}  // namespace
}  // namespace hostrun_test
