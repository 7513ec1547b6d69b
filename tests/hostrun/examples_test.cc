// The examples, run by the hostrun command as a user runs them, each with
// its expected output in examples/<name>.expected; each leaves the
// temporary folder as it found it.

#include <filesystem>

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

TEST_F(Examples, Tour) {
  ExpectRunsAsExpected("tour");
  EXPECT_TRUE(std::filesystem::is_empty(temp()));
}

TEST_F(Examples, BigFile) {
  ExpectRunsAsExpected("bigfile");
  EXPECT_TRUE(std::filesystem::is_empty(temp()));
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
