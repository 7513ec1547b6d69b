// The fixture of hostrun's tests: a temporary folder per test, which the
// programs see as SpecialFolder.Temporary, and two ways to run a program:
// in-process through RunProgram, or through the hostrun command.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner.h"
#include "temp_folder.h"

namespace hostrun_test {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// How a failed expectation shows an outcome.
std::ostream &operator<<(std::ostream &os, const Outcome &outcome);

class HostrunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The folder programs get as SpecialFolder.Temporary, and files in it.
  const std::string &temp() const { return temp_; }
  std::string PathOf(const std::string &name) const { return temp_ + "/" + name; }
  void WriteFile(const std::string &name, const std::string &bytes) const;
  std::string ReadFile(const std::string &name) const;

  // Options with the plugin bundle of the build.
  static hostrun::RunOptions Options();
  Outcome Run(std::string_view program, const hostrun::RunOptions &options = Options()) const;

  // The hostrun command, with the program's text on standard input when given.
  Outcome Command(const std::vector<std::string> &args, const std::string &input = "") const;

 private:
  std::optional<lbs_testing::TempFolder> folder_;
  std::string root_;  // the folder's path: it holds temp_ and the command's captured output
  std::string temp_;
};

// The name of a case of a table of cases, for gtest.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case> &info) {
  return info.param.name;
}

// A program and what it prints, run in-process by the Language fixture
// (language_test.cc), which wants status 0 and nothing on standard error.
struct ProgramCase {
  const char *name;
  const char *program;
  const char *out;
};

void PrintTo(const ProgramCase &c, std::ostream *os);

class Language : public HostrunTest, public ::testing::WithParamInterface<ProgramCase> {};

// A program file of examples/.
std::string ExamplePath(const std::string &name);
std::string ReadExample(const std::string &name);

}  // namespace hostrun_test
