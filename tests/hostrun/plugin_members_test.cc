// The plugin's vocabulary as a program sees it: every member comes from the
// records the plugin registered, is type-checked against its declaration
// before the program runs, and is called through the host, overloads,
// defaults and ByRef parameters included. Also the trace of those calls and
// hosts of other versions or with entry points missing.

#include <cstdio>

#include "case_name.h"
#include "support.h"

namespace hostrun_test {
namespace {

// A file of five bytes, "12345", in the temporary folder.
constexpr char kFiveBytes[] =
    "Dim f As FolderItem = SpecialFolder.Temporary.Child(\"five.dat\")\n"
    "Dim maker As LargeBinaryStreamQZT = LargeBinaryStreamQZT.Create(f, \"TEXT\", \"ttxt\")\n"
    "maker.Write(\"12345\")\n"
    "maker.Close\n";

class PluginMembers : public HostrunTest {
 protected:
  // Runs a program after the lines that make five.dat, expecting success.
  std::string RunOnFile(const std::string &program, const hostrun::RunOptions &options = Options()) {
    Outcome outcome = Run(kFiveBytes + program, options);
    EXPECT_EQ(outcome.status, 0) << outcome;
    // A trace or a message of the host goes to the error output, so this also fails a program that
    // ends well but leaves text there.
    EXPECT_EQ(outcome.err, "");
    return outcome.out;
  }
};

// The first argument selects the form that takes a FolderItem or the one that takes a path. The
// second decides whether the stream can write, which CanWrite shows: False, True, False. Two of
// the calls leave out the last argument of the form and rely on its default; the third passes 7.
TEST_F(PluginMembers, OverloadsAreChosenByArgumentTypesWithDefaults) {
  EXPECT_EQ(RunOnFile("Dim byItem As LargeBinaryStreamQZT = LargeBinaryStreamQZT.Open(f, False)\n"
                      "Dim byPath As LargeBinaryStreamQZT = LargeBinaryStreamQZT.Open(f.NativePath, True)\n"
                      "Dim shareMode As LargeBinaryStreamQZT = LargeBinaryStreamQZT.Open(f.NativePath, False, 7)\n"
                      "Print byItem.Length, byItem.CanWrite, byPath.Length, byPath.CanWrite, shareMode.CanWrite"),
            "5\tFalse\t5\tTrue\tFalse\n");
}

// The instance is of the superclass, so IsA ResStreamQZT is False although r is declared as that
// type. The four bytes written land in the resource part of the file: its length is 4, and the
// total of 9 adds the five data bytes of five.dat.
TEST_F(PluginMembers, SharedMethodsAreInheritedAndResultsMayBeOfTheSuperclass) {
  // OpenAsResStream declares a ResStreamQZT; the plugin hands back an
  // instance of LargeBinaryStreamQZT, which the host accepts.
  EXPECT_EQ(RunOnFile("Dim r As ResStreamQZT = ResStreamQZT.OpenAsResStream(f.NativePath, True)\n"
                      "r.Write(\"rsrc\")\n"
                      "Print r IsA LargeBinaryStreamQZT, r IsA ResStreamQZT, r.Length\n"
                      "r.Close\n"
                      "Print f.LogicalFileResLengthQZT, f.LogicalFileTotalLengthQZT"),
            "True\tFalse\t4\n4\t9\n");
}

// The variables start at 99, 1, 2, 3 and 4, so the zeros printed at the end can only come from the
// call. The query fails on an ordinary file, with False and Lasterror -1, and still writes all
// five values back. Cylinders is an Int64 and the others are Integers because a ByRef argument
// must match its declared type exactly.
TEST_F(PluginMembers, ByRefParametersGiveTheirValuesBack) {
  EXPECT_EQ(RunOnFile("Dim s As LargeBinaryStreamQZT = f.OpenAsLargeBinaryStreamQZT(False)\n"
                      "Dim cylinders As Int64 = 99\n"
                      "Dim media, tracks, sectors, bytes As Integer\n"
                      "media = 1\ntracks = 2\nsectors = 3\nbytes = 4\n"
                      "Print s.QueryDiskGeometry(cylinders, media, tracks, sectors, bytes), s.Lasterror\n"
                      "Print cylinders, media, tracks, sectors, bytes"),
            "False\t-1\n0\t0\t0\t0\t0\n");
}

// &h1FFFFFFFE has the low 32 bits FFFFFFFE, which read as a signed Integer are -2. WriteLong
// stores four bytes from position 1, so the position has to be set back before ReadLong, and
// reading moves it to 1 + 4 = 5, the end of the file.
TEST_F(PluginMembers, IntegersConvertToTheDeclaredWidths) {
  // An Int64 passed for an Integer keeps its low 32 bits; an Integer passed
  // for an Int64 widens.
  EXPECT_EQ(RunOnFile("Dim s As LargeBinaryStreamQZT = f.OpenAsLargeBinaryStreamQZT(True)\n"
                      "Dim wide As Int64 = &h1FFFFFFFE\n"
                      "s.Position = 1\n"
                      "s.WriteLong(wide)\n"
                      "s.Position = 1\n"
                      "Dim back As Integer = s.ReadLong\n"
                      "Print back, s.Position, s.Allocate(0, 0), s.Lasterror"),
            "-2\t5\t0\t0\n");
}

// Reading LittleEndian leaves the 42 in place, while Flush replaces it: with 0 on the open stream
// and with -1 after Close. A property read must therefore not reset the value that a program is
// about to look at.
TEST_F(PluginMembers, TheHostKeepsLasterrorWhichTheProgramMaySet) {
  EXPECT_EQ(RunOnFile("Dim s As LargeBinaryStreamQZT = f.OpenAsLargeBinaryStreamQZT(False)\n"
                      "s.Lasterror = 42\n"
                      "Print s.Lasterror, s.LittleEndian, s.Lasterror\n"
                      "s.Flush\n"
                      "Print s.Lasterror\n"
                      "s.Close\n"
                      "s.Flush\n"
                      "Print s.Lasterror"),
            "42\tFalse\t42\n0\n-1\n");
}

// Without a fork, Write sets Lasterror to -1 and ReadBlock gives Nil, neither raising an
// exception, and Close still succeeds with 0.
TEST_F(PluginMembers, NewMakesAStreamWithoutAFork) {
  EXPECT_EQ(RunOnFile("Dim s As New LargeBinaryStreamQZT\n"
                      "s.Write(\"x\")\nPrint s.Lasterror\n"
                      "s.Close\nPrint s.Lasterror\n"
                      "Print s.ReadBlock(4) Is Nil"),
            "-1\n0\nTrue\n");
}

// The host passes Nil on instead of raising its own exception for a member of a Nil object. The
// plugin then decides for itself: the two questions answer False, and DeleteDataForkQZT raises
// with the plugin's own message. The last line shows that the same kind of call works on a real
// file.
TEST_F(PluginMembers, ExtensionMethodsReceiveANilFolderItemAsItIs) {
  EXPECT_EQ(RunOnFile("Dim none As FolderItem\n"
                      "Print none.IsCompressedFileQZT, none.IsEncryptedFileQZT\n"
                      "Try\n  none.DeleteDataForkQZT\nCatch e As NilObjectException\n  Print e.Message\nEnd Try\n"
                      "Print f.LogicalFileDataLengthQZT"),
            "False\tFalse\nfile parameter is nil\n5\n");
}

// LastErrorCode follows each step: 0 after opening, 104 for the delete refused while s is open, 0
// for the delete after Close, and 101 for deleting a file that is already gone.
TEST_F(PluginMembers, DeleteOfAnOpenFileFailsVisiblyAndLeavesIt) {
  EXPECT_EQ(RunOnFile("Dim s As LargeBinaryStreamQZT = f.OpenAsLargeBinaryStreamQZT(False)\n"
                      "Print f.LastErrorCode\n"
                      "f.Delete\n"
                      "Print f.LastErrorCode, f.Exists\n"
                      "s.Close\n"
                      "f.Delete\n"
                      "Print f.LastErrorCode, f.Exists\n"
                      "f.Delete\n"
                      "Print f.LastErrorCode"),
            "0\n104\tTrue\n0\tFalse\n101\n");
}

// The bytes C3 A9 are the single character U+00E9; its decomposed form is an e followed by a
// combining accent. The item g has to find the file under either form: it sees the three bytes of
// "abc" and the type given to Create, and deleting through it removes the file.
TEST_F(PluginMembers, AFolderItemOfTheOtherSpellingIsTheSameFile) {
  // Create by path decomposes the name; the program names it precomposed.
  EXPECT_EQ(RunOnFile("Dim path As String = SpecialFolder.Temporary.NativePath + \"/caf\xC3\xA9\"\n"
                      "Dim s As LargeBinaryStreamQZT = LargeBinaryStreamQZT.Create(path, \"TEXT\", \"ttxt\")\n"
                      "s.Write(\"abc\")\n"
                      "s.Close\n"
                      "Dim g As FolderItem = GetFolderItem(path)\n"
                      "Print g.Exists, g.LogicalFileDataLengthQZT, g.MacType\n"
                      "g.Delete\n"
                      "Print g.LastErrorCode, g.Exists"),
            "True\t3\tTEXT\n0\tFalse\n");
}

// Nil passes the check before the run because it fits a MemoryBlock parameter, so the plugin
// itself raises here. The handler names the base class and still sees the exact type. The length
// of 5 shows that nothing was written.
TEST_F(PluginMembers, ExceptionsOfThePluginReachTry) {
  EXPECT_EQ(
      RunOnFile("Dim s As LargeBinaryStreamQZT = f.OpenAsLargeBinaryStreamQZT(True)\n"
                "Try\n  s.WriteBlock(Nil, 10)\n  Print \"not reached\"\n"
                "Catch e As RuntimeException\n  Print e IsA NilObjectException, e.Message, e.ErrorNumber\nEnd Try\n"
                "Print s.Length"),
      "True\tdata memoryblock is nil\t0\n5\n");
}

struct TypeErrorCase {
  const char *name;
  const char *line;  // the program's last line, after a stream s is declared
  const char *err;
};

// GoogleTest calls this to show a parameter; without it the struct would be printed as raw bytes.
void PrintTo(const TypeErrorCase &c, std::ostream *os) { *os << c.name; }

class PluginTypeErrors : public HostrunTest, public ::testing::WithParamInterface<TypeErrorCase> {};

// The program's first statement would print "ran", so empty output proves that the check of the
// whole program comes before its first step. That s is Nil plays no part, as no call is ever made.
TEST_P(PluginTypeErrors, AreFoundBeforeAnythingRuns) {
  Outcome outcome = Run(std::string("Print \"ran\"\nDim s As LargeBinaryStreamQZT\n") + GetParam().line);
  EXPECT_EQ(outcome.status, hostrun::kExitProgramError);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, GetParam().err);
}

// A method with one form names the argument or the count that is wrong, while Open, which has
// several, can only say that no form takes the given types. Open("/x") fails because only the last
// argument has a default. The result declared by Open is a LargeBinaryStreamQZT, which is rejected
// for a ResStreamQZT variable before the run, whatever the instance would have been.
const TypeErrorCase kTypeErrors[] = {
    {"NoSuchMethod", "s.Frobnicate", "test.bas:3:3: error: LargeBinaryStreamQZT has no member named 'Frobnicate'\n"},
    {"NoSuchSharedMethod", "Call LargeBinaryStreamQZT.Frob(1)",
     "test.bas:3:27: error: LargeBinaryStreamQZT has no shared method named 'Frob'\n"},
    {"WrongArgumentType", "s.WriteBlock(\"x\", 1)",
     "test.bas:3:3: error: argument 1 (data) of WriteBlock must be MemoryBlock, not String\n"},
    {"NoOverloadTakesTheArguments", "s = LargeBinaryStreamQZT.Open(1, True)",
     "test.bas:3:26: error: no form of Open takes (Integer, Boolean)\n"},
    {"TooManyArguments", "s.Close(1)", "test.bas:3:3: error: Close takes 0 arguments, not 1\n"},
    {"TooFewArgumentsWithDefaults", "s = LargeBinaryStreamQZT.Open(\"/x\")",
     "test.bas:3:26: error: no form of Open takes (String)\n"},
    {"ByRefNeedsAVariable", "Dim c As Int64\nCall s.QueryDiskGeometry(c, 1, 2, 3, 4)",
     "test.bas:4:8: error: argument 2 (MediaType) of QueryDiskGeometry is ByRef and needs a variable of type "
     "Integer\n"},
    {"ByRefNeedsTheExactType", "Dim c, d As Integer\nCall s.QueryDiskGeometry(c, d, d, d, d)",
     "test.bas:4:8: error: argument 1 (Cylinders) of QueryDiskGeometry is ByRef and needs a variable of type Int64\n"},
    {"ReadOnlyProperty", "s.EOF = True", "test.bas:3:3: error: the property EOF is read-only\n"},
    {"PropertyOfTheWrongType", "s.Position = \"start\"", "test.bas:3:14: error: the value must be Int64, not String\n"},
    {"NoValueFromAMethodWithoutResult", "Dim v As Integer = s.Close",
     "test.bas:3:22: error: this call gives no value\n"},
    {"SubclassResultFromTheSuperclass", "Dim r As ResStreamQZT = LargeBinaryStreamQZT.Open(\"/x\", True)",
     "test.bas:3:25: error: the initial value of r must be ResStreamQZT, not LargeBinaryStreamQZT\n"},
    {"PropertiesTakeNoArguments", "Print s.Length(1)", "test.bas:3:9: error: the property Length takes no arguments\n"},
    {"ExtensionOfTheWrongType", "Dim m As New MemoryBlock(1)\nPrint m.LogicalFileDataLengthQZT",
     "test.bas:4:9: error: MemoryBlock has no member named 'LogicalFileDataLengthQZT'\n"},
};
// ValuesIn makes one test of each row, so a new row in the table needs no other change.
INSTANTIATE_TEST_SUITE_P(PluginMembers, PluginTypeErrors, ::testing::ValuesIn(kTypeErrors), CaseName<TypeErrorCase>);

// Setting or reading Lasterror leaves no trace line, because the host keeps it without calling the
// plugin. The 7 is gone by the first line, as WriteLong on a stream without a fork sets -1. A line
// gives the arguments, a result if there is one and Lasterror after the call; a call that raises
// shows its exception instead. The Nil from Read compares equal to an empty string.
TEST_F(PluginMembers, TraceShowsEachCallIntoThePlugin) {
  hostrun::RunOptions options = Options();
  options.trace = true;
  Outcome outcome =
      Run("Dim s As New LargeBinaryStreamQZT\n"
          "s.Lasterror = 7\n"
          "s.WriteLong(1)\n"
          "s.LittleEndian = True\n"
          "Print s.Read(2) = \"\", s.Lasterror\n"
          "Dim none As FolderItem\n"
          "Try\n"
          "  Call LargeBinaryStreamQZT.Open(none, False)\n"
          "Catch\n"
          "End Try",
          options);
  EXPECT_EQ(outcome.status, hostrun::kExitFinished) << outcome;
  EXPECT_EQ(outcome.out, "True\t-1\n");
  EXPECT_EQ(outcome.err,
            "test.bas:3: trace: LargeBinaryStreamQZT.WriteLong(1); Lasterror=-1\n"
            "test.bas:4: trace: LargeBinaryStreamQZT.LittleEndian = True; Lasterror=-1\n"
            "test.bas:5: trace: LargeBinaryStreamQZT.Read(2) -> Nil; Lasterror=-1\n"
            "test.bas:8: trace: LargeBinaryStreamQZT.Open(Nil, False) -> NilObjectException: file parameter is nil\n");
}

TEST_F(PluginMembers, AHostWithoutNewInstancesGivesNoStreams) {
  hostrun::RunOptions options = Options();
  options.host.withheld = {"PluginNewInstance"};
  Outcome outcome = Run(std::string(kFiveBytes) + "Print f.OpenAsLargeBinaryStreamQZT(False) Is Nil", options);
  // Creating five.dat already needed an instance: the maker is Nil, and so
  // is the stream opened on the file Create made and removed again.
  EXPECT_EQ(outcome.status, hostrun::kExitUncaught) << outcome;
  EXPECT_EQ(outcome.err, "test.bas:3: NilObjectException: the LargeBinaryStreamQZT is Nil\n");
}

// Every host version the plugin tells apart, and a host that reports none:
// the same program gives the same output on each.
class PluginOnHostVersions : public PluginMembers, public ::testing::WithParamInterface<std::optional<double>> {};

// Setting the position to the length makes Write append instead of overwriting. The text added is
// five bytes, as its last character takes two, which gives 5 + 5 = 10. Read(20) asks for more than
// there is: it returns those ten bytes, sets Lasterror to -39 and leaves EOF True.
TEST_P(PluginOnHostVersions, RunTheSameProgram) {
  hostrun::RunOptions options = Options();
  options.host.version = GetParam();
  EXPECT_EQ(RunOnFile("Dim s As LargeBinaryStreamQZT = f.OpenAsLargeBinaryStreamQZT(True)\n"
                      "s.Position = s.Length\n"
                      "s.Write(\"caf\xC3\xA9\")\n"
                      "s.Position = 0\n"
                      "Dim text As String = s.Read(20)\n"
                      "Print text, LenB(text), s.Lasterror, s.EOF",
                      options),
            "12345caf\xC3\xA9\t10\t-39\tTrue\n");
}

INSTANTIATE_TEST_SUITE_P(PluginMembers, PluginOnHostVersions,
                         ::testing::Values(std::nullopt, 5.5, 2012.0, 2013.0, 2013.01, 2013.03, 2019.02),
                         [](const ::testing::TestParamInfo<std::optional<double>> &p) {
                           // The text stays "NoVersion" for a host that reports none. %g keeps six
                           // significant digits, so 2013.01 gives v2013.01 and 2012.0 gives v2012;
                           // versions that differ only beyond that would give the same text.
                           char version[32] = "NoVersion";
                           if (p.param) std::snprintf(version, sizeof version, "v%g", *p.param);
                           // Test names may hold only letters, digits and underscores, so the dot
                           // of a version cannot stay as it is.
                           return lbs_testing::NameFromText(p.index, version);
                         });

}  // namespace
}  // namespace hostrun_test
