// The examples, run by the hostrun command as a user runs them (openerrors
// in-process, in a child without privileges), each with its expected output
// in examples/<name>.expected; each leaves the temporary folder as it found it.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "support.h"

namespace hostrun_test {
namespace {

class Examples : public HostrunTest {
 protected:
  void ExpectRunsAsExpected(const std::string &name, const std::vector<std::string> &args = {}) {
    std::vector<std::string> command = {ExamplePath(name + ".bas")};
    if (!args.empty()) {
      command.push_back("--");
      command.insert(command.end(), args.begin(), args.end());
    }
    Outcome outcome = Command(command);
    EXPECT_EQ(outcome.status, 0) << outcome;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, ReadExample(name + ".expected"));
  }
};

// The examples that make their own files, each with the arguments the
// suite gives it.
struct ExampleCase {
  const char *name;
  std::vector<std::string> args;
};

void PrintTo(const ExampleCase &c, std::ostream *os) { *os << c.name; }

class SelfContainedExamples : public Examples, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(SelfContainedExamples, RunAsExpectedAndCleanUp) {
  ExpectRunsAsExpected(GetParam().name, GetParam().args);
  EXPECT_TRUE(std::filesystem::is_empty(temp()));
}

INSTANTIATE_TEST_SUITE_P(Examples, SelfContainedExamples,
                         ::testing::Values(ExampleCase{"tour", {}}, ExampleCase{"bigfile", {}},
                                           ExampleCase{"bigcopy", {"3"}}, ExampleCase{"resfork", {}},
                                           ExampleCase{"header", {}}, ExampleCase{"names", {}},
                                           ExampleCase{"language", {}}),
                         CaseName<ExampleCase>);

TEST_F(Examples, ResforkOfAFileNamedOnTheCommandLine) {
  WriteFile("given.dat", "1234");
  Outcome outcome = Command({ExamplePath("resfork.bas"), "--", PathOf("given.dat")});
  EXPECT_EQ(outcome.out, "given.dat: resource fork empty, data fork 4 bytes\n") << outcome;
  Outcome missing = Command({ExamplePath("resfork.bas"), "--", PathOf("absent")});
  EXPECT_EQ(missing.out, "There is no " + PathOf("absent") + "\n");
  EXPECT_EQ(missing.status, 1);
}

// The file may be read and not written: the example runs in a process that
// permissions apply to (root becomes nobody).
TEST_F(Examples, OpenErrorsCatchesAMissingAndAReadOnlyFile) {
  WriteFile("readonly.dat", "0123456789");
  ASSERT_EQ(::chmod(PathOf("readonly.dat").c_str(), 0444), 0);
  // The folder above the temporary one is the test's own: nobody may pass through it.
  ASSERT_EQ(::chmod(std::filesystem::path(temp()).parent_path().c_str(), 0711), 0);
  const std::string out = PathOf("openerrors.out");
  const std::string program = ReadExample("openerrors.bas");
  int status = lbs_testing::RunInChild([&] {
    if (!lbs_testing::BecomeUnprivileged(temp())) return lbs_testing::kCannotDropPrivileges;
    hostrun::RunOptions options = Options();
    options.args = {PathOf("readonly.dat")};
    std::ofstream file(out, std::ios::binary);
    std::ostringstream err;
    int ran = hostrun::RunProgram("openerrors.bas", program, options, file, err);
    file << err.str();
    return ran;
  });
  if (status == lbs_testing::kCannotDropPrivileges) GTEST_SKIP() << "running as root, and cannot become nobody";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile("openerrors.out"), ReadExample("openerrors.expected"));
}

// The file inspect.expected describes: both forks, a type and a creator.
constexpr char kSample[] =
    "Dim f As FolderItem = SpecialFolder.Temporary.Child(\"sample.dat\")\n"
    "Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT(\"TEXT\", \"ttxt\")\n"
    "s.Write(\"Data fork bytes: 0123456789\")\n"
    "s.Close\n"
    "s = f.OpenAsResStreamQZT(True)\n"
    "s.WriteLong(&h000102FF)\n"
    "s.Close\n";

TEST_F(Examples, InspectShowsBothForksOfAFile) {
  ASSERT_EQ(Run(kSample).status, 0);
  ExpectRunsAsExpected("inspect", {PathOf("sample.dat")});
}

TEST_F(Examples, InspectTellsWhatItNeeds) {
  Outcome usage = Command({ExamplePath("inspect.bas")});
  EXPECT_EQ(usage.out, "usage: hostrun inspect.bas -- PATH\n");
  Outcome missing = Command({ExamplePath("inspect.bas"), "--", PathOf("absent")});
  EXPECT_EQ(missing.out, "There is no " + PathOf("absent") + "\n");
  EXPECT_EQ(missing.status, 0);
}

}  // namespace
}  // namespace hostrun_test
