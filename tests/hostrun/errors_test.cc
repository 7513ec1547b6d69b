// Every way a program ends badly: a syntax or type error (status 2,
// file:line:column: message, nothing run), an exception no Try catches
// (status 1, file:line: class: message, after what ran before it), and what
// the host's accounting finds at the end (status 3).

#include "support.h"

namespace hostrun_test {
namespace {

// Runs short programs through the test class's Run and compares exit status, printed text and
// error text, mostly by exact equality. Tables of ErrorCase feed one parameterized body; programs
// that need changed RunOptions or a partial match on the error text have bodies of their own.
// FixturePlugin swaps the plugin path before running, and ChosenOverloads puts a second kind of
// table on top of it. The printed text tells the stages apart: a program refused by the checker
// prints nothing, while one stopped during its run keeps what it had printed.
struct ErrorCase {
  const char *name;
  // Whole source text. Positions in err count lines and columns from 1, so an edit here shifts
  // them: in Print total, the name starts at column 7. As a C string it ends at its first zero
  // byte, so TextInUtf16 delivers the mark FF FE and one letter.
  const char *program;
  // In these tables, 2 goes with a program refused before it runs and 1 with an uncaught
  // exception.
  int status;
  const char *out;
  // Compared whole, so it must hold each message in order, down to the final newline.
  const char *err;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ErrorCase. Without it a failing row would be shown as the raw bytes of the struct.
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

// Joins the Run of HostrunTest to a table row. A new table needs its own INSTANTIATE_TEST_SUITE_P
// naming Errors, or its rows are never run.
class Errors : public HostrunTest, public ::testing::WithParamInterface<ErrorCase> {};

// The checks are EXPECT, not ASSERT, so a wrong status still lets the differing output and
// messages show.
TEST_P(Errors, EndTheProgram) {
  Outcome outcome = Run(GetParam().program);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome;
  EXPECT_EQ(outcome.out, GetParam().out);
  EXPECT_EQ(outcome.err, GetParam().err);
}

// A type error anywhere stops the program before its first statement.
const ErrorCase kProgramErrors[] = {
    {"SyntaxError", "Print \"before\"\nIf True\n", 2, "",
     "test.bas:2:8: error: expected Then but found the end of the line\n"},
    {"UnknownName", "Print \"before\"\nPrint total", 2, "", "test.bas:2:7: error: unknown name 'total'\n"},
    {"UnknownType", "Dim s As Strem", 2, "", "test.bas:1:10: error: unknown type 'Strem'\n"},
    {"UnknownFunction", "Print Lenght(\"a\")", 2, "", "test.bas:1:7: error: unknown function 'Lenght'\n"},
    {"AlreadyDeclared", "Dim x As Integer\nDim X As String", 2, "", "test.bas:2:5: error: 'X' is already declared\n"},
    {"VariableOutOfItsBlock", "If True Then\n  Dim x As Integer\nEnd If\nx = 1", 2, "",
     "test.bas:4:1: error: unknown name 'x'\n"},
    {"InitialValueOfTheWrongType", "Dim i As Integer = \"a\"", 2, "",
     "test.bas:1:20: error: the initial value of i must be Integer, not String\n"},
    {"AssignmentOfTheWrongType", "Dim b As Boolean\nb = 1", 2, "",
     "test.bas:2:5: error: the value must be Boolean, not Integer\n"},
    {"NilIsNoString", "Dim s As String = Nil", 2, "",
     "test.bas:1:19: error: the initial value of s must be String, not Nil\n"},
    {"OperatorTypes", "Print 1 + \"a\"", 2, "", "test.bas:1:9: error: operator + cannot take Integer and String\n"},
    {"JoinTakesStrings", "Print \"a\" & 1", 2, "", "test.bas:1:11: error: operator & cannot take String and Integer\n"},
    {"OrderingBooleans", "Print True < False", 2, "",
     "test.bas:1:12: error: operator < cannot take Boolean and Boolean\n"},
    {"ConditionMustBeBoolean", "If 1 Then Print 1", 2, "",
     "test.bas:1:4: error: If needs a Boolean condition, not Integer\n"},
    {"WhileConditionMustBeBoolean", "While \"x\"\nWend", 2, "",
     "test.bas:1:7: error: While needs a Boolean condition, not String\n"},
    {"LoopCounterType", "Dim s As String\nFor s = 1 To 2\nNext", 2, "",
     "test.bas:2:5: error: a loop counter must be a number, not String\n"},
    {"ExitForOutsideAFor", "While True\n  Exit For\nWend", 2, "", "test.bas:2:3: error: Exit For outside a For loop\n"},
    {"ExitWhileOutsideAWhile", "Exit While", 2, "", "test.bas:1:1: error: Exit While outside a While loop\n"},
    {"PrintOfAnObject", "Dim m As New MemoryBlock(1)\nPrint m", 2, "",
     "test.bas:2:7: error: Print cannot show a MemoryBlock\n"},
    {"BuiltInArgumentCount", "Print Left(\"a\")", 2, "", "test.bas:1:7: error: Left takes 2 arguments, not 1\n"},
    {"BuiltInArgumentType", "Print Len(1)", 2, "",
     "test.bas:1:7: error: argument 1 (s) of Len must be String, not Integer\n"},
    {"NoSuchMember", "Dim f As FolderItem\nPrint f.Size", 2, "",
     "test.bas:2:9: error: FolderItem has no member named 'Size'\n"},
    {"NilHasNoMembers", "Print Nil.Name", 2, "", "test.bas:1:11: error: Nil has no members\n"},
    {"NotAFunction", "Dim x As Integer\nPrint x(1)", 2, "", "test.bas:2:7: error: 'x' is a variable, not a function\n"},
    {"CatchOfANonException", "Try\nCatch e As String\nEnd Try", 2, "",
     "test.bas:2:12: error: 'String' is not an exception class\n"},
    {"IsANeedsAnObject", "Print 1 IsA RuntimeException", 2, "",
     "test.bas:1:9: error: IsA needs an object, not Integer\n"},
    {"NewOfABuiltInValue", "Dim s As String = New String", 2, "", "test.bas:1:23: error: New cannot make a String\n"},
    {"BuiltInMembersAreReadOnly", "Dim f As FolderItem\nf.Exists = True", 2, "",
     "test.bas:2:3: error: FolderItem has no property named 'Exists'\n"},
    {"AVariableIsNoStatement", "Dim x As Integer\nx", 2, "", "test.bas:2:1: error: this is a value, not a statement\n"},
    {"APropertyIsNoStatement", "Dim m As New MemoryBlock(1)\nm.Byte(0)\nDim s As LargeBinaryStreamQZT\ns.Length", 2, "",
     "test.bas:4:3: error: this is a value, not a statement\n"},
};
// Positions point at the culprit, not at the statement. In Print 1 + "a" the error stands at the
// operator, column 9; a missing Then stands one past the end, column 8 after the seven characters
// of If True. Names ignore case, so Dim X clashes with x, and the message quotes the later
// spelling. In APropertyIsNoStatement the single message is for s.Length: the call m.Byte(0) two
// lines earlier may stand alone as a statement.
INSTANTIATE_TEST_SUITE_P(ProgramErrors, Errors, ::testing::ValuesIn(kProgramErrors), CaseName<ErrorCase>);

// Every error of a program is reported, in the order of the text, with the
// nearest name where a name is misspelt; a declaration that failed does not
// report its variable's uses again.
const ErrorCase kAllErrors[] = {
    {"EveryTypeError",
     "Dim count As Integer\nPrint cont\nDim f As FolderItem\nPrint f.Exsts\nPrint Lenn(\"a\")\n"
     "Print SpecialFolder.Temprary.Name\nDim s As Strng\ns = \"never again\"\nPrint 1 + True",
     2, "",
     "test.bas:2:7: error: unknown name 'cont'; did you mean 'count'?\n"
     "test.bas:4:9: error: FolderItem has no member named 'Exsts'; did you mean 'Exists'?\n"
     "test.bas:5:7: error: unknown function 'Lenn'; did you mean 'Len'?\n"
     "test.bas:6:21: error: SpecialFolder has no member named 'Temprary'; did you mean 'Temporary'?\n"
     "test.bas:7:10: error: unknown type 'Strng'; did you mean 'String'?\n"
     "test.bas:9:9: error: operator + cannot take Integer and Boolean\n"},
    {"ErrorsInsideBlocks", "While x\n  For i As Integer = 1 To \"3\"\n    Print i + \"\"\n  Next\nWend", 2, "",
     "test.bas:1:7: error: unknown name 'x'\n"
     "test.bas:2:27: error: the end of the loop must be Integer, not String\n"
     "test.bas:3:13: error: operator + cannot take Integer and String\n"},
    {"EverySyntaxError", "Print (1\nPrint 2\nx = \nIf True Then\nPrint 3", 2, "",
     "test.bas:1:9: error: expected ')' but found the end of the line\n"
     "test.bas:3:5: error: expected an expression but found the end of the line\n"
     "test.bas:5:8: error: expected End If to close the If of line 4, but found the end of the program\n"},
    {"TextInUtf16", "\xFF\xFEP\x00r\x00", 2, "",
     "test.bas:1:1: error: the program is UTF-16 text (little-endian, with a byte order mark); hostrun reads "
     "programs in UTF-8\n"},
};
INSTANTIATE_TEST_SUITE_P(AllErrors, Errors, ::testing::ValuesIn(kAllErrors), CaseName<ErrorCase>);

// What the checker refuses in routines, constants, loops and arrays.
const ErrorCase kLanguageErrors[] = {
    {"ByRefNeedsAVariable", "Sub S(ByRef x As Integer)\nEnd Sub\nS(1 + 2)", 2, "",
     "test.bas:3:3: error: argument 1 (x) of S is ByRef and needs a variable of type Integer\n"},
    {"ByRefOfAMemberCall", "Sub S(ByRef f As FolderItem)\nEnd Sub\nS(SpecialFolder.Temporary)", 2, "",
     "test.bas:3:3: error: argument 1 (f) of S is ByRef and needs a variable of type FolderItem\n"},
    {"ByRefNeedsItsExactType", "Sub S(ByRef x As Int64)\nEnd Sub\nDim i As Integer\nS(i)", 2, "",
     "test.bas:4:3: error: argument 1 (x) of S is ByRef and needs a variable of type Int64\n"},
    {"RoutineArgumentCount", "Sub S(a As Integer, Optional b As Integer)\nEnd Sub\nS", 2, "",
     "test.bas:3:1: error: S takes 1 to 2 arguments, not 0\n"},
    {"FunctionMustReturnAValue", "Function F() As Integer\n  Return\nEnd Function", 2, "",
     "test.bas:2:3: error: the Function F must return a Integer\n"},
    {"SubReturnsNoValue", "Sub S()\n  Return 1\nEnd Sub", 2, "", "test.bas:2:10: error: the Sub S returns no value\n"},
    {"ResultOfTheWrongType", "Function F() As Integer\n  Return \"a\"\nEnd Function", 2, "",
     "test.bas:2:10: error: the result of F must be Integer, not String\n"},
    {"RoutineDeclaredTwice", "Sub S()\nEnd Sub\nSub s()\nEnd Sub", 2, "",
     "test.bas:3:1: error: 's' is already declared on line 1\n"},
    {"RoutinesDoNotSeeTheTopLevelsVariables", "Dim x As Integer\nSub S()\n  Print x\nEnd Sub", 2, "",
     "test.bas:3:9: error: unknown name 'x'\n"},
    {"ConstIsNoVariable", "Const k = 1\nk = 2", 2, "", "test.bas:2:1: error: 'k' is a Const\n"},
    {"ConstNeedsAConstantValue", "Dim x As Integer\nConst k = x + 1", 2, "",
     "test.bas:2:11: error: the value of a Const must be a literal or another Const\n"},
    {"InferenceFromNil", "Var v = Nil", 2, "",
     "test.bas:1:9: error: the type of v cannot be told from Nil; give it with As\n"},
    {"ExitOfALoopNotThere", "For i As Integer = 1 To 2\n  Exit Do\nNext", 2, "",
     "test.bas:2:3: error: Exit Do outside a Do loop\n"},
    {"ContinueOutsideALoop", "Continue", 2, "", "test.bas:1:1: error: Continue outside a loop\n"},
    {"ExitAtTheTop", "Exit", 2, "", "test.bas:1:1: error: Exit outside a loop, Sub or Function\n"},
    {"RaiseOfANonException", "Raise 5", 2, "", "test.bas:1:7: error: Raise needs an exception, not Integer\n"},
    {"IntegerDivisionOfDoubles", "Print 1.5 \\ 2", 2, "",
     "test.bas:1:11: error: operator \\ cannot take Double and Integer\n"},
    {"ForEachOfANonArray", "For Each c As String In \"abc\"\nNext", 2, "",
     "test.bas:1:25: error: For Each needs an array, not String\n"},
    {"ArrayMemberMisspelt", "Dim a() As Integer\na.Apend 1", 2, "",
     "test.bas:2:3: error: an array has no member named 'Apend'; did you mean 'Append'?\n"},
    {"ArrayElementType", "Dim a() As Integer\na.Append \"x\"", 2, "",
     "test.bas:2:10: error: argument 1 of Append must be Integer, not String\n"},
    {"ArrayOfMixedTypes", "Dim a() As String = Array(\"x\", 1)", 2, "",
     "test.bas:1:32: error: element 2 of Array must be String, not Integer\n"},
    {"CaseOfTheWrongType", "Select Case 1\nCase \"one\"\nEnd Select", 2, "",
     "test.bas:2:6: error: operator = cannot take Integer and String\n"},
};
// ByRef is stricter than assignment: an Integer may be stored in an Int64, but it cannot be passed
// to a ByRef Int64, because the routine writes back into the caller's variable. One required and
// one optional parameter give the wording "1 to 2 arguments". A Case value is checked as a
// comparison with the selector, which is why CaseOfTheWrongType speaks of operator =. Messages
// count arguments and elements from 1, so the Integer in Array("x", 1) is element 2.
INSTANTIATE_TEST_SUITE_P(LanguageErrors, Errors, ::testing::ValuesIn(kLanguageErrors), CaseName<ErrorCase>);

// Exceptions the program raises and no Try catches end it like the plugin's.
const ErrorCase kRaised[] = {
    {"RaisedByTheProgram", "Print 1\nRaise New IOException(\"disk gone\", 5)", 1, "1\n",
     "test.bas:2: IOException: disk gone\n"},
    {"RaiseOfNil", "Dim e As RuntimeException\nRaise e", 1, "",
     "test.bas:2: NilObjectException: the RuntimeException is Nil\n"},
    {"ArrayIndexOutOfBounds", "Dim a() As Integer\nPrint a(0)", 1, "",
     "test.bas:2: OutOfBoundsException: index 0 is outside an array of 0 elements\n"},
};
// Messages of a running program give the line but no column. Raising a Nil variable turns into a
// NilObjectException that names the declared class, and the error number 5 given to IOException
// does not appear in the text. Dim a() makes an empty array, so even index 0 is outside it.
INSTANTIATE_TEST_SUITE_P(Raised, Errors, ::testing::ValuesIn(kRaised), CaseName<ErrorCase>);

// Guards the limit on reported errors: the program has more mistakes than the limit, and the note
// must replace the rest.
TEST_F(HostrunTest, ManyErrorsAreCutShort) {
  std::string program;
  for (int i = 0; i < 30; ++i) program += "Print nothing" + std::to_string(i) + "\n";
  Outcome outcome = Run(program);
  EXPECT_EQ(outcome.status, hostrun::kExitProgramError);
  // rfind with position 0 can match only at the very start, which makes this a test of the prefix.
  EXPECT_EQ(outcome.err.rfind("test.bas:1:7: error: unknown name 'nothing0'\n", 0), 0u) << outcome.err;
  // The twentieth message and the note are searched for as one string, so nothing may come between
  // them.
  EXPECT_NE(outcome.err.find("test.bas:20:7: error: unknown name 'nothing19'\n"
                             "test.bas: note: more errors left out after the first 20\n"),
            std::string::npos)
      << outcome.err;
}

// Whatever ran before the exception has printed.
const ErrorCase kUncaught[] = {
    {"OutOfBounds", "Dim m As New MemoryBlock(1)\nPrint \"before\"\nPrint m.Byte(5)\nPrint \"after\"", 1, "before\n",
     "test.bas:3: OutOfBoundsException: bytes 5 to 6 are outside a memoryblock of 1 bytes\n"},
    {"NilFolderItem", "Dim f As FolderItem\nIf True Then\n  Print f.Name\nEnd If", 1, "",
     "test.bas:3: NilObjectException: the FolderItem is Nil\n"},
    {"DivisionByZero", "Dim zero As Int64\nPrint 1 Mod zero", 1, "",
     "test.bas:2: RuntimeException: division by zero\n"},
    {"NotCaughtByAnotherClass", "Try\n  Print 1 \\ 0\nCatch e As NilObjectException\nEnd Try", 1, "",
     "test.bas:2: RuntimeException: division by zero\n"},
    {"RaisedByThePlugin", "Dim f As FolderItem\nPrint f.LogicalFileDataLengthQZT", 1, "",
     "test.bas:2: NilObjectException: folderitem is nil\n"},
};
INSTANTIATE_TEST_SUITE_P(Uncaught, Errors, ::testing::ValuesIn(kUncaught), CaseName<ErrorCase>);

// Print 1 asks nothing of the plugin, yet it must not run: loading comes first, and its failure
// ends with the same status as a refused program.
TEST_F(HostrunTest, APluginThatCannotBeLoadedStopsEverything) {
  hostrun::RunOptions options = Options();
  // The test never creates this file, so loading has to fail.
  options.pluginPath = PathOf("missing.bundle");
  Outcome outcome = Run("Print 1", options);
  EXPECT_EQ(outcome.status, hostrun::kExitProgramError);
  EXPECT_EQ(outcome.out, "");
  // Only the beginning is compared; the reason that follows the last colon is left open.
  EXPECT_EQ(outcome.err.rfind("hostrun: cannot load the plugin " + PathOf("missing.bundle") + ": ", 0), 0u)
      << outcome.err;
}

// Programs against the fixture plugin, which misuses the host on purpose.
class FixturePlugin : public HostrunTest {
 protected:
  // Changes the plugin path in its own copy of the options, so programs run in other ways keep
  // theirs.
  Outcome RunMisuse(const std::string &program) {
    hostrun::RunOptions options = Options();
    options.pluginPath = HOSTRUN_FIXTURE_PATH;
    return Run(program, options);
  }
};

// The overload chosen is the one the host calls: the nearest widths win, and
// two equally near ones are refused before the program runs.
TEST_F(FixturePlugin, OverloadsOfIntegerWidths) {
  // The literal 3000000000 does not fit an Integer and is an Int64, so it picks the same Width as
  // the variable wide. The two Pick calls swap their argument types and must reach two different
  // declarations.
  Outcome chosen = RunMisuse(
      "Dim wide As Int64 = 1\n"
      "Print MisuseQZT.Width(1), MisuseQZT.Width(wide), MisuseQZT.Width(3000000000)\n"
      "Print MisuseQZT.Pick(1, wide), MisuseQZT.Pick(wide, 1)");
  EXPECT_EQ(chosen.status, hostrun::kExitFinished) << chosen;
  // Print separates its values with tabs, so the commas here belong to the text returned by Pick.
  EXPECT_EQ(chosen.out, "Integer\tInt64\tInt64\nInteger, Int64\tInt64, Integer\n");

  // With two Integers, each Pick matches one argument exactly and has to widen the other, so
  // neither is nearer. Print "ran" is there to show that the refusal comes before the first
  // statement.
  Outcome ambiguous = RunMisuse("Print \"ran\"\nPrint MisuseQZT.Pick(1, 2)");
  EXPECT_EQ(ambiguous.status, hostrun::kExitProgramError);
  EXPECT_EQ(ambiguous.out, "");
  EXPECT_EQ(ambiguous.err, "test.bas:2:17: error: the call Pick(Integer, Integer) is ambiguous\n");
}

// Calls on which the checker and the host once chose differently: the
// declaration the checker approves is the one the plugin runs.
struct OverloadCase {
  const char *name;
  const char *program;
  // The text returned by the plugin's methods, which tells the declarations apart. A row has no
  // status, since each program has to finish normally.
  const char *out;
};

void PrintTo(const OverloadCase &c, std::ostream *os) { *os << c.name; }

// Derives from FixturePlugin to reach its protected RunMisuse.
class ChosenOverloads : public FixturePlugin, public ::testing::WithParamInterface<OverloadCase> {};

// Judges by what the plugin printed, so a checker that approved one declaration while the host
// called another would fail here.
TEST_P(ChosenOverloads, AreTheOnesThePluginRuns) {
  Outcome outcome = RunMisuse(GetParam().program);
  EXPECT_EQ(outcome.status, hostrun::kExitFinished) << outcome;
  EXPECT_EQ(outcome.out, GetParam().out) << outcome;
}

// The declared type decides, not the value held: t contains a MidTierQZT but is declared TierQZT,
// so Tier runs, and f and m are both Nil yet reach different Take methods. A LeafTierQZT goes to
// the MidTier version, a closer ancestor than Tier. Label shows that Nil and "" arrive at the
// plugin as distinguishable strings.
INSTANTIATE_TEST_SUITE_P(
    FixturePlugin, ChosenOverloads,
    ::testing::Values(
        OverloadCase{"FewerDefaultsWin", "Print MisuseQZT.Fill(1), MisuseQZT.Fill(1, 2)", "one\ttwo\n"},
        OverloadCase{"TheNearestClassWins", "Dim leaf As New LeafTierQZT\nPrint MisuseQZT.Tier(leaf)", "MidTier\n"},
        OverloadCase{"TheDeclaredClassDecides", "Dim t As TierQZT = New MidTierQZT\nPrint MisuseQZT.Tier(t)", "Tier\n"},
        OverloadCase{"ANilVariableKeepsItsType",
                     "Dim f As FolderItem\nDim m As MemoryBlock\n"
                     "Print MisuseQZT.Take(f), MisuseQZT.Take(m)",
                     "FolderItem\tMemoryBlock\n"},
        OverloadCase{"NilIsTheNilString", "Print MisuseQZT.Label(Nil), MisuseQZT.Label(\"\")",
                     "the nil string\ta string\n"}),
    CaseName<OverloadCase>);

// A bare Nil has no declared type to break the tie between FolderItem and MemoryBlock, unlike the
// Nil variables in ANilVariableKeepsItsType.
TEST_F(FixturePlugin, ANilThatFitsTwoReferencesAlikeIsAmbiguous) {
  Outcome outcome = RunMisuse("Print MisuseQZT.Take(Nil)");
  EXPECT_EQ(outcome.status, hostrun::kExitProgramError) << outcome;
  EXPECT_EQ(outcome.err, "test.bas:1:17: error: the call Take(Nil) is ambiguous\n");
}

// The leak is found by comparing counts at the end with those at the start, so the program runs to
// its last line and only the status and the error text change.
TEST_F(FixturePlugin, ALeakedStringEndsWithStatus3) {
  Outcome outcome = RunMisuse("Print MisuseQZT.LeakString\nPrint \"done\"");
  EXPECT_EQ(outcome.status, hostrun::kExitAccounting) << outcome;
  EXPECT_EQ(outcome.out, "6\ndone\n");
  EXPECT_EQ(outcome.err, "test.bas: leak: strings alive: 1 at the end of the program, 0 at its start\n");
}

TEST_F(FixturePlugin, ALockNeverReleasedEndsWithStatus3) {
  Outcome outcome = RunMisuse("MisuseQZT.LockForever(\"text\")");
  EXPECT_EQ(outcome.status, hostrun::kExitAccounting) << outcome;
  // Searched for anywhere in the text, so other accounting messages may stand beside it.
  EXPECT_NE(outcome.err.find("test.bas: leak: string locks held: 1 at the end of the program, 0 at its start\n"),
            std::string::npos)
      << outcome.err;
}

// What the host refuses while the program runs is a type error found late:
// the program stops there with status 2.
TEST_F(FixturePlugin, AResultTheHostRefusesStopsTheProgram) {
  // Stranger is declared to give a MisuseQZT but hands over an OtherQZT, which can be seen only
  // once the call has returned. The message therefore has the line and column of a type error,
  // although "before" is already printed.
  Outcome outcome = RunMisuse("Print \"before\"\nDim m As MisuseQZT = MisuseQZT.Stranger\nPrint \"after\"");
  EXPECT_EQ(outcome.status, hostrun::kExitProgramError) << outcome;
  EXPECT_EQ(outcome.out, "before\n");
  EXPECT_EQ(outcome.err,
            "test.bas:2:32: error: MisuseQZT.Stranger gave an instance of OtherQZT where MisuseQZT was declared\n");
}

// A fault is recorded without stopping the program: "done" still prints, and the status turns to 3
// at the end.
TEST_F(FixturePlugin, AHostFaultEndsWithStatus3) {
  Outcome outcome = RunMisuse("MisuseQZT.DisposeForged\nPrint \"done\"");
  EXPECT_EQ(outcome.status, hostrun::kExitAccounting) << outcome;
  EXPECT_EQ(outcome.out, "done\n");
  EXPECT_EQ(outcome.err.rfind("test.bas: fault: ", 0), 0u) << outcome.err;
}

// Status 3 takes precedence over the 1 of an uncaught exception, and the exception's message comes
// before the leak's.
TEST_F(FixturePlugin, ALeakAfterAnUncaughtExceptionIsReportedToo) {
  Outcome outcome = RunMisuse("Print MisuseQZT.LeakString\nPrint 1 \\ 0");
  EXPECT_EQ(outcome.status, hostrun::kExitAccounting) << outcome;
  EXPECT_EQ(outcome.err,
            "test.bas:2: RuntimeException: division by zero\n"
            "test.bas: leak: strings alive: 1 at the end of the program, 0 at its start\n");
}

// What the program itself holds at its end is released before the count:
// values in variables, in blocks left by an exception, and the exception.
TEST_F(HostrunTest, TheProgramsOwnValuesAreNoLeak) {
  // The loop ends on its first pass, because byte 9 lies outside the 4 bytes of inner. At that
  // moment the variables hold memoryblocks, a string, a folderitem and a stream that was never
  // closed.
  Outcome outcome =
      Run("Dim keep As New MemoryBlock(8)\nDim name As String = \"x\"\n"
          "Dim f As FolderItem = SpecialFolder.Temporary.Child(\"kept\")\n"
          "Dim s As LargeBinaryStreamQZT = f.CreateLargeBinaryStreamQZT(\"TEXT\", \"ttxt\")\n"
          "While True\n  Dim inner As New MemoryBlock(4)\n  Print inner.Byte(9)\nWend");
  // kExitUncaught is the proof: anything still counted would have made it kExitAccounting, as the
  // test above shows.
  EXPECT_EQ(outcome.status, hostrun::kExitUncaught) << outcome;
  EXPECT_EQ(outcome.err, "test.bas:7: OutOfBoundsException: bytes 9 to 10 are outside a memoryblock of 4 bytes\n");
}

}  // namespace
}  // namespace hostrun_test
