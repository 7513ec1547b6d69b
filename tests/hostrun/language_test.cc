// The language, one small program at a time: what each prints. Every
// program runs in-process against the plugin bundle of the build, in a fresh
// host, and must end with status 0 and nothing on standard error.

#include "support.h"

namespace hostrun_test {
namespace {

// Feeds small programs to the host and compares what they print, their exit status and their error
// text with fixed expectations. Three tables of cases share this one parameterized body, each
// through its own instantiation. The tests after the tables run on the plain fixture, because
// their programs are built in a loop, depend on a file on disk, or need run options and a failing
// status. The body uses non-fatal checks, so a case with wrong output still reports its status and
// error text.
TEST_P(Language, Prints) {
  Outcome outcome = Run(GetParam().program);
  // The comparison is exact, so the tabs between printed values and the newline after each Print
  // belong to the expected text.
  EXPECT_EQ(outcome.out, GetParam().out) << outcome;
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.err, "");
}

// Each row holds a label, a program and its output. Several rows pin edge cases. A For up to
// 2147483647, the largest Integer, must end after that round, although adding 1 would wrap to a
// negative number that is still below the limit. Counting 10 To 1 Step -4 gives 10, 6 and 2, since
// -2 is past the end. In DimInALoopStartsAfreshEachTime, a variable that kept its value would
// print 1, 3, 6 instead of 1, 2, 3.
const ProgramCase kStatements[] = {
    {"PrintSeparatesWithTabs", "Print 1, \"a\", True, False\nPrint", "1\ta\tTrue\tFalse\n\n"},
    {"DimGivesDefaults",
     "Dim i As Integer\nDim s As String\nDim b As Boolean\nDim f As FolderItem\nPrint i, \"[\" + s + \"]\", b, f Is "
     "Nil",
     "0\t[]\tFalse\tTrue\n"},
    {"DimSeveralAndVar",
     "Dim a, b As Integer\na = 2\nb = a * 3\nVar c As Int64 = b, d As String = \"d\"\nPrint a, b, c, d",
     "2\t6\t6\td\n"},
    {"NamesAndKeywordsIgnoreCase", "dim Total as INTEGER = 3\nPRINT total + TOTAL\nprint len(\"ab\")", "6\n2\n"},
    {"Comments", "' one\n// two\nRem three\nPrint 1 ' trailing\nPrint 2 // trailing\nREM Print 3", "1\n2\n"},
    {"IfElseIfElse",
     "For i As Integer = 1 To 4\n"
     "  If i = 1 Then\n    Print \"one\"\n  ElseIf i = 2 Then\n    Print \"two\"\n  ElseIf i = 3 Then\n"
     "    Print \"three\"\n  Else\n    Print \"many\"\n  End If\nNext",
     "one\ntwo\nthree\nmany\n"},
    {"IfWithoutElseDoesNothing", "If 1 > 2 Then\n  Print \"no\"\nEnd If\nPrint \"after\"", "after\n"},
    {"OneLineIf",
     "If 1 < 2 Then Print \"yes\" Else Print \"no\"\nIf 1 > 2 Then Print \"yes\" Else Print \"no\"\n"
     "If True Then Print \"alone\"",
     "yes\nno\nalone\n"},
    {"WhileAndExitWhile",
     "Dim i As Integer\nWhile i < 10\n  i = i + 1\n  If i = 4 Then Exit While\n  Print i\nWend\nPrint \"left at\", i",
     "1\n2\n3\nleft at\t4\n"},
    {"ForCountsBothWays",
     "For i As Integer = 1 To 3\n  Print i\nNext\nFor j As Int64 = 10 To 1 Step -4\n  Print j\nNext j\n"
     "For k As Integer = 1 To 0\n  Print \"never\"\nNext",
     "1\n2\n3\n10\n6\n2\n"},
    {"ForOnAVariableLeavesItPastTheEnd", "Dim i As Integer\nFor i = 1 To 3\nNext\nPrint i", "4\n"},
    {"ForStopsAtTheEndOfItsType", "For i As Integer = 2147483646 To 2147483647\n  Print i\nNext\nPrint \"done\"",
     "2147483646\n2147483647\ndone\n"},
    {"ExitForLeavesTheInnermostFor",
     "For i As Integer = 1 To 3\n  For j As Integer = 1 To 3\n    If j = 2 Then Exit For\n    Print i, j\n  Next\nNext",
     "1\t1\n2\t1\n3\t1\n"},
    {"ExitWhileFromInsideAFor",
     "Dim n As Integer\nWhile True\n  For i As Integer = 1 To 5\n    n = n + 1\n    If n = 3 Then Exit While\n  "
     "Next\nWend\n"
     "Print n",
     "3\n"},
    {"BlockVariablesEndWithTheirBlock",
     "If True Then\n  Dim x As Integer = 5\n  Print x\nEnd If\nDim x As String = \"outer\"\nPrint x", "5\nouter\n"},
    {"DimInALoopStartsAfreshEachTime",
     "For i As Integer = 1 To 3\n  Dim total As Integer\n  total = total + i\n  Print total\nNext", "1\n2\n3\n"},
};
// The prefix Statements tells these cases from those of the other tables, which gtest requires
// when one suite is instantiated more than once. ValuesIn takes the length from the array, so a
// new row needs no change here.
INSTANTIATE_TEST_SUITE_P(Statements, Language, ::testing::ValuesIn(kStatements), CaseName<ProgramCase>);

const ProgramCase kExpressions[] = {
    {"IntegerIs32BitsAndWraps", "Dim i As Integer = 2147483647\ni = i + 1\nPrint i, 2147483647 * 2, -(-2147483647 - 1)",
     "-2147483648\t-2\t-2147483648\n"},
    {"Int64Is64Bits", "Dim w As Int64 = 2147483647\nPrint w + 1, w * 2, w * w * 4",
     "2147483648\t4294967294\t-17179869180\n"},
    {"IntegerWidensToInt64", "Dim w As Int64 = 1\nDim i As Integer = 2147483647\nPrint w + i, i + w",
     "2147483648\t2147483648\n"},
    {"Int64NarrowsToIntegerSilently",
     "Dim i As Integer = &h100000005\nDim n As Integer = 3000000000\nDim w As Int64 = -1\ni = i + w\nPrint i, n",
     "4\t-1294967296\n"},
    {"LiteralsTooBigForIntegerAreInt64", "Print 3000000000 + 1, &hFFFFFFFF, &hFFFFFFFFFFFFFFFF, &h7FFFFFFF + 1",
     "3000000001\t4294967295\t-1\t-2147483648\n"},
    {"Division", "Print 7 \\ 2, -7 \\ 2, 7 Mod 3, -7 Mod 3, 7 / 2, (-2147483647 - 1) \\ -1, 5 Mod -1",
     "3\t-3\t1\t-1\t3.5\t-2147483648\t0\n"},
    {"Precedence", "Print 2 + 3 * 4, (2 + 3) * 4, -2 * 3, 10 - 4 - 3, 2 * 3 Mod 4", "14\t20\t-6\t3\t2\n"},
    {"Comparisons",
     "Dim b As Int64 = 4294967296\nPrint 1 < 2, 2 <= 2, 3 > 4, 3 >= 4, 1 = 1, 1 <> 1, b > 1, b = 4294967296",
     "True\tTrue\tFalse\tFalse\tTrue\tFalse\tTrue\tTrue\n"},
    {"StringsCompareWithoutCase",
     "Print \"abc\" = \"ABC\", \"a\" < \"B\", \"b\" > \"A\", \"ab\" < \"abc\", \"x\" <> \"X\"",
     "True\tTrue\tTrue\tTrue\tFalse\n"},
    {"BooleanLogic", "Print True And False, True Or False, Not True, Not False And True, True = False",
     "False\tTrue\tFalse\tTrue\tFalse\n"},
    {"AndOrStopEarly", "Dim f As FolderItem\nPrint f <> Nil And f.Exists, f = Nil Or f.Exists", "False\tTrue\n"},
    {"BitwiseOnIntegers", "Print 12 And 10, 12 Or 3, Not 0, Not &hFF", "8\t15\t-1\t-256\n"},
    {"JoiningStrings", "Print \"a\" + \"b\" & \"c\", \"say \"\"hi\"\"\"", "abc\tsay \"hi\"\n"},
    {"IdentityOfReferences",
     "Dim a As New MemoryBlock(1)\nDim b As MemoryBlock = a\nDim c As New MemoryBlock(1)\n"
     "Print a Is b, a = b, a Is c, a <> c, c Is Nil, Nil Is Nil",
     "True\tTrue\tFalse\tTrue\tFalse\tTrue\n"},
};
INSTANTIATE_TEST_SUITE_P(Expressions, Language, ::testing::ValuesIn(kExpressions), CaseName<ProgramCase>);

// Text functions count characters, from 1: the sample word has 5 characters in 6 bytes, and Mid(s,
// 2, 3) starts at the two-byte one. A MemoryBlock counts bytes from 0 and keeps the low byte of
// what is stored, so 256 + 66 reads back as 66. Writing "CDE" through StringValue(2, 2) stores
// just two bytes. In the out-of-bounds message the second number is the end, not included: byte 2
// is "bytes 2 to 3".
const ProgramCase kBuiltIns[] = {
    {"CharactersOfUtf8",
     "Dim s As String = \"h\xC3\xA9llo\"\nPrint Len(s), LenB(s), Left(s, 2), Right(s, 3), Mid(s, 2, 3), Mid(s, 3)",
     "5\t6\th\xC3\xA9\tllo\t\xC3\xA9ll\tllo\n"},
    {"CharactersPastTheEnds",
     "Print Left(\"abc\", 10), Right(\"abc\", 0) = \"\", Mid(\"abc\", 0, 2), Mid(\"abc\", 5) = \"\", Len(\"\"), "
     "Left(\"abc\", -1) = \"\"",
     "abc\tTrue\tab\tTrue\t0\tTrue\n"},
    {"CodesAndCharacters",
     "Print Asc(\"A\"), Asc(\"\xC3\xA9\"), Asc(\"\"), Chr(65) + Chr(233) + Chr(8364), Len(Chr(-1))",
     "65\t233\t0\tA\xC3\xA9\xE2\x82\xAC\t0\n"},
    {"StrAndHex", "Dim w As Int64 = -1\nPrint Str(-42), Str(3000000000), Hex(255), Hex(-1), Hex(w), Hex(&h100000000)",
     "-42\t3000000000\tFF\tFFFFFFFF\tFFFFFFFFFFFFFFFF\t100000000\n"},
    {"StrCompByBytesOrByText",
     "Print StrComp(\"abc\", \"ABC\", 0), StrComp(\"abc\", \"ABC\", 1), StrComp(\"a\", \"b\", 0)", "1\t0\t-1\n"},
    {"MemoryBlockBytesAndStrings",
     "Dim m As New MemoryBlock(4)\nm.Byte(0) = 65\nm.Byte(1) = 256 + 66\nm.StringValue(2, 2) = \"CDE\"\n"
     "Print m.Size, m.Byte(1), m.StringValue(0, 4), LenB(m.StringValue(1, 0))\n"
     "Dim empty As New MemoryBlock(0)\nempty.StringValue(0, 0) = \"x\"\nPrint empty.Size, LenB(empty.StringValue(0, "
     "0))",
     "4\t66\tABCD\t0\n0\t0\n"},
    {"MemoryBlockStringValuePadsWithZeros",
     "Dim m As New MemoryBlock(3)\nm.Byte(2) = 9\nm.StringValue(0, 3) = \"x\"\nPrint m.Byte(0), m.Byte(1), m.Byte(2)",
     "120\t0\t0\n"},
    {"FolderItemPaths",
     "Dim f As FolderItem = GetFolderItem(\"/a/b/c.txt\")\n"
     "Print f.Name, f.NativePath, f.Parent.NativePath, f.Parent.Child(\"d\").NativePath, f.Exists\n"
     "Print GetFolderItem(\"/\").Parent Is Nil, GetFolderItem(\"/a/\").Name, GetFolderItem(\"/a\").Parent.NativePath\n"
     "Print GetFolderItem(\"\") Is Nil, GetFolderItem(\"/\").Child(\"y\").NativePath, "
     "GetFolderItem(\"rel/z\").Parent.NativePath, GetFolderItem(\"rel\").Parent Is Nil",
     "c.txt\t/a/b/c.txt\t/a/b\t/a/b/d\tFalse\nTrue\ta\t/\nTrue\t/y\trel\tTrue\n"},
    {"ExceptionsCarryClassMessageAndNumber",
     "Try\n  Dim m As New MemoryBlock(2)\n  Print m.Byte(2)\nCatch e As NilObjectException\n  Print \"wrong\"\n"
     "Catch e As RuntimeException\n  Print e IsA OutOfBoundsException, e IsA NilObjectException, e.ErrorNumber, "
     "e.Message\nEnd Try",
     "True\tFalse\t0\tbytes 2 to 3 are outside a memoryblock of 2 bytes\n"},
    {"UncaughtClassesGoToTheOuterTry",
     "Try\n  Try\n    Dim f As FolderItem\n    Print f.Name\n  Catch e As OutOfBoundsException\n    Print \"inner\"\n  "
     "End Try\n"
     "  Print \"not reached\"\nCatch\n  Print \"outer\"\nEnd Try\nPrint \"after\"",
     "outer\nafter\n"},
    {"CatchWithoutATypeCatchesAll", "Try\n  Print 1 \\ 0\nCatch e\n  Print e IsA RuntimeException, e.Message\nEnd Try",
     "True\tdivision by zero\n"},
    {"NewMemoryBlockOfNegativeSize",
     "Try\n  Dim m As New MemoryBlock(-1)\nCatch e As OutOfBoundsException\n  Print e.Message\nEnd Try",
     "a memoryblock cannot have -1 bytes\n"},
};
// Rows that raise exceptions catch them inside the program, because the shared body demands status
// 0 and an empty error stream.
INSTANTIATE_TEST_SUITE_P(BuiltIns, Language, ::testing::ValuesIn(kBuiltIns), CaseName<ProgramCase>);

// The deepest program the parser lets through is checked and run: the
// checker and the interpreter, which recurse over the tree, stay within the
// stack at the bounds the parser sets.
TEST_F(HostrunTest, NestingAtTheParsersBoundsRuns) {
  std::string negations, sum = "0", program;
  // Each round adds a minus and a parenthesis, so 120 rounds make 240 levels, under the bound of
  // 256 that the parser tests expect. The count is even, so the signs cancel and the value printed
  // is 1.
  for (int i = 0; i < 120; ++i) negations += "-(";
  negations += "1";
  for (int i = 0; i < 120; ++i) negations += ")";
  // Addition groups to the left, so this sum becomes a tree 250 operations deep without any
  // parentheses.
  for (int i = 0; i < 250; ++i) sum += " + 1";
  // Sixty open Ifs stay under the bound of 64 for statements, and the Print lands inside the
  // innermost one. The loop that adds End If must use the same count.
  for (int i = 0; i < 60; ++i) program += "If True Then\n";
  program += "Print " + negations + ", " + sum + "\n";
  for (int i = 0; i < 60; ++i) program += "End If\n";
  Outcome outcome = Run(program);
  EXPECT_EQ(outcome.status, 0) << outcome;
  EXPECT_EQ(outcome.out, "1\t250\n");
}

TEST_F(HostrunTest, TemporaryIsTheTemporaryFolder) {
  // The file has to exist before the program runs, since the program looks it up as a child of the
  // temporary folder.
  WriteFile("there", "x");
  Outcome outcome =
      Run("Dim t As FolderItem = SpecialFolder.Temporary\n"
          "Print t.NativePath\nPrint t.Exists, t.Child(\"there\").Exists, t.Child(\"absent\").Exists");
  EXPECT_EQ(outcome.out, temp() + "\nTrue\tTrue\tFalse\n") << outcome;
}

TEST_F(HostrunTest, ArgsAreTheArgumentsAfterTheProgram) {
  // Starts from the fixture's options and changes the arguments alone.
  hostrun::RunOptions options = Options();
  options.args = {"one", "t\xC3\xA9o"};
  Outcome outcome = Run("Print Args.Count, Args(0), Args(1), Len(Args(1))\nPrint Args(2)", options);
  // Output printed before the exception must still arrive.
  EXPECT_EQ(outcome.out, "2\tone\tt\xC3\xA9o\t3\n");
  EXPECT_EQ(outcome.err, "test.bas:2: OutOfBoundsException: there is no argument 2 among 2\n");
  EXPECT_EQ(outcome.status, hostrun::kExitUncaught);
}

}  // namespace
}  // namespace hostrun_test
