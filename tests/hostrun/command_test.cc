// The hostrun command: where the program comes from, its arguments, the
// options that pick the plugin and the host it runs on, the trace, and the
// exit status of each way a program ends.

#include "support.h"

namespace hostrun_test {
namespace {

using Hostrun = HostrunTest;

// A lone "-" stands for standard input. Each Print ends its own line, also the last one, whose
// source line has no line break.
TEST_F(Hostrun, RunsAProgramFromStandardInput) {
  Outcome outcome = Command({"-"}, "Print 1 + 1\nPrint \"two\"");
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.out, "2\ntwo\n");
  EXPECT_EQ(outcome.err, "");
}

TEST_F(Hostrun, RunsAProgramFile) {
  WriteFile("p.bas", "Print Len(\"file\")\n");
  Outcome outcome = Command({PathOf("p.bas")});
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.out, "4\n");
}

TEST_F(Hostrun, GivesTheArgumentsAfterDoubleDashToTheProgram) {
  // After "--" nothing is taken as an option: "--trace" and "-" reach the program as text, and the
  // empty standard error shows that no trace was turned on. The commas of Print become tabs.
  Outcome outcome = Command({"-", "--", "one", "--trace", "-"}, "Print Args.Count, Args(0), Args(1), Args(2)");
  EXPECT_EQ(outcome.out, "3\tone\t--trace\t-\n") << outcome;
  EXPECT_EQ(outcome.err, "");
}

TEST_F(Hostrun, ExitStatusTellsHowTheProgramEnded) {
  Outcome typeError = Command({"-"}, "Print \"never\"\nPrint x");
  EXPECT_EQ(typeError.status, 2);
  EXPECT_EQ(typeError.out, "");
  EXPECT_EQ(typeError.err, "<stdin>:2:7: error: unknown name 'x'\n");

  WriteFile("raise.bas", "Print \"first\"\nDim f As FolderItem\nPrint f.LogicalFileResLengthQZT\n");
  // Here the program passes the check and fails while running, so the output made before the
  // exception stays. f is declared but never assigned, hence nil, and the message gives the line
  // without a column.
  Outcome uncaught = Command({PathOf("raise.bas")});
  EXPECT_EQ(uncaught.status, 1);
  EXPECT_EQ(uncaught.out, "first\n");
  EXPECT_EQ(uncaught.err, PathOf("raise.bas") + ":3: NilObjectException: folderitem is nil\n");

  // The program itself runs to its end and prints. The leak is found afterwards by comparing the
  // number of live strings with that at the start, and has a status of its own, 3.
  Outcome leak = Command({"--plugin", HOSTRUN_FIXTURE_PATH, "-"}, "Print MisuseQZT.LeakString");
  EXPECT_EQ(leak.status, 3);
  EXPECT_EQ(leak.out, "6\n");
  EXPECT_EQ(leak.err, "<stdin>: leak: strings alive: 1 at the end of the program, 0 at its start\n");
}

TEST_F(Hostrun, PluginOptionLoadsAnotherPlugin) {
  // The fixture registers MisuseQZT and nothing of the stream plugin.
  Outcome outcome = Command({"--plugin", HOSTRUN_FIXTURE_PATH, "-"}, "Dim s As LargeBinaryStreamQZT");
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "<stdin>:1:10: error: unknown type 'LargeBinaryStreamQZT'\n");
}

TEST_F(Hostrun, MissingProgramFile) {
  Outcome outcome = Command({PathOf("none.bas")});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "hostrun: cannot read " + PathOf("none.bas") + ": No such file or directory\n");
}

// A folder opens like a file and reads as nothing; the memory of a process
// opens and cannot be read at its start, even by root.
TEST_F(Hostrun, WhatCannotBeReadAsAProgramIsRefused) {
  Outcome folder = Command({temp()});
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.out, "");
  EXPECT_EQ(folder.err, "hostrun: " + temp() + " is a folder, not a program\n");
  Outcome unreadable = Command({"/proc/self/mem"});
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.err, "hostrun: cannot read /proc/self/mem: Input/output error\n");
}

// A command line that must be refused, with the text expected right after "hostrun: ".
struct UsageCase {
  const char *name;
  std::vector<std::string> args;
  const char *problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const UsageCase &c, std::ostream *os) { *os << c.name; }

// HostrunTest already is a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class HostrunUsage : public HostrunTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(HostrunUsage, IsRefusedWithTheUsage) {
  Outcome outcome = Command(GetParam().args);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  // rfind with position 0 can match only at the very start, so this is a prefix check. The list of
  // options after the first usage line may change without breaking it.
  EXPECT_EQ(outcome.err.rfind(std::string("hostrun: ") + GetParam().problem + "\nusage: hostrun [options]", 0), 0u)
      << outcome.err;
}

// A lone "-" counts as the program, which leaves the option as the one thing wrong. Numbers must
// use up their whole text, so "2013.0x" is refused though it starts well, and a count of 0 steps
// is refused though it is a number. An option at the end of the line has no value to take.
INSTANTIATE_TEST_SUITE_P(
    Hostrun, HostrunUsage,
    ::testing::Values(
        UsageCase{"NoProgram", {}, "no program given"}, UsageCase{"OnlyOptions", {"--trace"}, "no program given"},
        UsageCase{"UnknownOption", {"--frob", "-"}, "unknown option --frob"},
        UsageCase{"TwoPrograms", {"a.bas", "b.bas"}, "one program at a time; arguments for it go after --"},
        UsageCase{"OptionWithoutValue", {"-", "--plugin"}, "--plugin needs a value"},
        UsageCase{
            "VersionNotANumber", {"--host-version", "new", "-"}, "--host-version takes a number or 'none', not 'new'"},
        UsageCase{"VersionWithTrailingText",
                  {"--host-version", "2013.0x", "-"},
                  "--host-version takes a number or 'none', not '2013.0x'"},
        UsageCase{"StepsNotACount", {"--max-steps", "0", "-"}, "--max-steps takes a count above 0, not '0'"},
        UsageCase{"TimeoutNotSeconds", {"--timeout", "soon", "-"}, "--timeout takes seconds above 0, not 'soon'"}),
    CaseName<UsageCase>);

TEST_F(Hostrun, HelpPrintsTheUsage) {
  Outcome outcome = Command({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out.rfind("usage: hostrun [options] program.bas [-- args...]\n", 0), 0u) << outcome;
}

// A stream made with a type and a creator; nothing of it on the way out.
constexpr char kCreate[] =
    "Dim f As FolderItem = SpecialFolder.Temporary.Child(\"t.dat\")\n"
    "Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT(\"TEXT\", \"ttxt\")\n"
    "Print s Is Nil\n";

TEST_F(Hostrun, TraceGoesToStandardErrorAndPrintToStandardOutput) {
  Outcome outcome = Command({"--trace", "-"}, std::string(kCreate) +
                                                  "s.Write(\"ab\")\n"
                                                  "s.Position = 1\n"
                                                  "Print s.ReadByte, s.EOF\n"
                                                  "s.Close\n"
                                                  "Print f.LogicalFileDataLengthQZT\n");
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.out, "False\n98\tTrue\n2\n");
  EXPECT_EQ(outcome.err,
            "<stdin>:2: trace: FolderItem.CreateLargeBinaryStreamQZT(\"TEXT\", \"ttxt\") -> LargeBinaryStreamQZT\n"
            "<stdin>:4: trace: LargeBinaryStreamQZT.Write(\"ab\"); Lasterror=0\n"
            "<stdin>:5: trace: LargeBinaryStreamQZT.Position = 1; Lasterror=0\n"
            "<stdin>:6: trace: LargeBinaryStreamQZT.ReadByte() -> 98; Lasterror=0\n"
            "<stdin>:6: trace: LargeBinaryStreamQZT.EOF -> True; Lasterror=0\n"
            "<stdin>:7: trace: LargeBinaryStreamQZT.Close(); Lasterror=0\n"
            "<stdin>:8: trace: FolderItem.LogicalFileDataLengthQZT() -> 2\n");
}

TEST_F(Hostrun, WithoutWithholdsEntryPoints) {
  // The full run is the baseline: without it, a "True" below could come from a program that never
  // works.
  Outcome full = Command({"-"}, kCreate);
  EXPECT_EQ(full.out, "False\n") << full;
  // Without "PluginNewInstance" the plugin cannot make a stream; without
  // "REALFSRefFromFolderItem" it cannot reach the file.
  for (const char *entryPoint : {"PluginNewInstance", "REALFSRefFromFolderItem"}) {
    Outcome withheld = Command({"--without", entryPoint, "-"}, kCreate);
    // A withheld entry point is no error of the run: the plugin answers with nil, the program
    // prints "True" and ends normally.
    EXPECT_EQ(withheld.status, 0) << withheld;
    EXPECT_EQ(withheld.out, "True\n") << entryPoint;
  }
  // The option may be repeated, and an earlier use must not displace a later one: the nil stream
  // here comes from the second name.
  Outcome both = Command({"--without", "REALYieldToRB", "--without", "PluginNewInstance", "-"}, kCreate);
  EXPECT_EQ(both.out, "True\n") << both;
}

TEST_F(Hostrun, HostVersionChoosesTheHost) {
  // The plugin registers in the old record layout on hosts before 2012 and
  // on hosts that report no version, and reads strings another way up to
  // 2013.0: the program sees the same.
  const std::string program = std::string(kCreate) +
                              "s.Write(\"caf\xC3\xA9\")\n"
                              "s.Position = 0\n"
                              "Print s.Read(9), s.Length\n";
  // The versions lie on both sides of the two switches, so the old and new record layouts and both
  // ways to read strings are used. The text is 5 bytes long, as é takes two, and Read(9) asks for
  // more than there is and gets just those 5.
  for (const char *version : {"none", "2011.4", "2013.0", "2013.03"}) {
    Outcome outcome = Command({"--host-version", version, "-"}, program);
    EXPECT_EQ(outcome.status, 0) << version << ": " << outcome;
    EXPECT_EQ(outcome.out, "False\ncaf\xC3\xA9\t5\n") << version;
  }
}

}  // namespace
}  // namespace hostrun_test
