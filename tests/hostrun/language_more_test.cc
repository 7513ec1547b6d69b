// The language beyond statements and expressions of one type: routines,
// constants, every numeric type with its conversions, every loop, Select
// Case, exceptions made and raised by the program, arrays, and the text,
// number and memoryblock built-ins. Each program runs in-process against the
// plugin bundle and must end with status 0 and nothing on standard error.

#include "support.h"

namespace hostrun_test {
namespace {

// Checks the language by example: each row holds a name, a whole program and the exact text it
// must print, and the INSTANTIATE_TEST_SUITE_P line under a table hands its rows to Language. A
// table without that line would never run. In the expected text a tab separates the values of one
// Print and a newline ends it, so control flow can be read from the order of the lines. Quit has a
// test of its own because it ends with a status the program chooses.
const ProgramCase kRoutines[] = {
    {"FunctionsRecurse",
     "Function Fact(n As Integer) As Int64\n  If n <= 1 Then Return 1\n  Return n * Fact(n - 1)\nEnd Function\n"
     "Print Fact(1), Fact(20)",
     "1\t2432902008176640000\n"},
    {"ByRefGivesTheValueBackByValDoesNot",
     "Sub Bump(ByRef x As Integer, ByVal y As Integer)\n  x = x + 1\n  y = y + 1\nEnd Sub\n"
     "Dim a As Integer = 1\nDim b As Integer = 1\nBump(a, b)\nBump a, b\nPrint a, b",
     "3\t1\n"},
    {"OptionalParametersTakeTheirDefaults",
     "Function Join3(a As String, Optional b As String = \"-\", c As String = \"+\") As String\n"
     "  Return a + b + c\nEnd Function\nPrint Join3(\"x\"), Join3(\"x\", \"y\"), Join3(\"x\", \"y\", \"z\")",
     "x-+\txy+\txyz\n"},
    {"RoutinesMayComeAfterTheirCallsAndSeeTopLevelConstants",
     "Const kBase = 10\nPrint Twice(4)\nFunction Twice(n As Integer) As Integer\n  Return n * 2 + kBase\nEnd Function",
     "18\n"},
    {"EachCallHasItsOwnVariables",
     "Function Depth(n As Integer) As String\n  Dim here As String = Str(n)\n  If n > 0 Then here = here + Depth(n - "
     "1)\n"
     "  Return here\nEnd Function\nPrint Depth(3)",
     "3210\n"},
    {"ReturnAndExitLeaveASub",
     "Sub Count(n As Integer)\n  For i As Integer = 1 To 10\n    If i > n Then Exit Sub\n    Print i\n  Next\nEnd Sub\n"
     "Sub Early()\n  Print \"a\"\n  Return\n  Print \"b\"\nEnd Sub\nCount(2)\nEarly",
     "1\n2\na\n"},
    {"AFunctionWithoutReturnGivesTheDefault", "Function Nothing() As Integer\nEnd Function\nPrint Nothing + 1", "1\n"},
    {"ExceptionsLeaveRoutines",
     "Sub Fail()\n  Raise New IOException(\"deep\", 5)\nEnd Sub\nTry\n  Fail\nCatch e As IOException\n"
     "  Print e.Message, e.ErrorNumber\nEnd Try",
     "deep\t5\n"},
    {"ReturnAtTheTopEndsTheProgram", "Print 1\nReturn\nPrint 2", "1\n"},
};
// Bump runs twice, once with parentheses and once without, so the ByRef a goes from 1 to 3 while
// the ByVal b stays 1. Fact(20) overflows an Integer but not the Int64 result, into which n is
// widened. Exit Sub inside the For leaves the whole routine: Count(2) prints 1 and 2 and stops at
// 3. A Function that never returns a value gives 0 for Integer, hence Nothing + 1 is 1.
INSTANTIATE_TEST_SUITE_P(Routines, Language, ::testing::ValuesIn(kRoutines), CaseName<ProgramCase>);

const ProgramCase kDeclarations[] = {
    {"ConstantsAndInference",
     "Const kTotal As Int64 = 104857600\nConst kName = \"n\"\nConst kMinus = -kTotal\n"
     "Var count = 5\nDim ratio = 1.5\nDim big = 3000000000\n"
     "Print kTotal, kName, kMinus, count + 1, ratio * 2, big",
     "104857600\tn\t-104857600\t6\t3\t3000000000\n"},
    {"CompoundAssignment",
     "Dim i As Integer = 10\ni += 5\ni -= 3\ni *= 2\ni \\= 5\nDim s As String = \"a\"\ns += \"b\"\n"
     "Dim d As Double = 1\nd /= 4\nDim m As New MemoryBlock(2)\nm.Byte(1) += 7\nm.Byte(1) *= 3\nPrint i, s, d, "
     "m.Byte(1)",
     "4\tab\t0.25\t21\n"},
    {"LineContinuationAndColons",
     "Dim total As Integer = 1 + _\n  2 + _ ' a comment after the joint\n  3\nPrint total : Print total * 2",
     "6\n12\n"},
};
INSTANTIATE_TEST_SUITE_P(Declarations, Language, ::testing::ValuesIn(kDeclarations), CaseName<ProgramCase>);

// Integers wrap when stored in a narrow type: 250 + 10 = 260 leaves 4 in a UInt8. The sum itself
// is made in a wider type, so b + c prints 300, but UInt32 stays at 32 bits and u * 2 gives
// 8000000000 - 4294967296 = 3705032704. Conversion from floating point behaves differently: it
// cuts toward zero (-2.7 gives -2) and stops at the limits, so 300.5 becomes 127 in an Int8 and
// -5.0 becomes 0 in a UInt8.
const ProgramCase kNumbers[] = {
    {"IntegerWidthsWrap",
     "Dim u8 As UInt8 = 250\nu8 = u8 + 10\nDim i8 As Int8 = 127\ni8 = i8 + 1\nDim i16 As Int16 = -32768\ni16 = i16 - "
     "1\n"
     "Dim u16 As UInt16 = 65535\nu16 = u16 + 1\nDim u32 As UInt32 = 0\nu32 = u32 - 1\nDim u64 As UInt64 = 0\nu64 = u64 "
     "- 1\n"
     "Dim i32 As Int32 = 2147483647\ni32 = i32 + 1\nPrint u8, i8, i16, u16, u32, u64, i32",
     "4\t-128\t32767\t0\t4294967295\t18446744073709551615\t-2147483648\n"},
    {"ArithmeticTakesTheWiderType",
     "Dim b As UInt8 = 200\nDim c As UInt8 = 100\nDim u As UInt32 = 4000000000\nDim w As UInt64 = &hFFFFFFFFFFFFFFFF\n"
     "Print b + c, u + 1, u * 2, w \\ 2, w Mod 10, u > 1, w > 1, Hex(w), Hex(u), Hex(b)",
     "300\t4000000001\t3705032704\t9223372036854775807\t5\tTrue\tTrue\tFFFFFFFFFFFFFFFF\tEE6B2800\tC8\n"},
    {"FloatingPoint",
     "Dim d As Double = 1.5\nDim s As Single = 0.1\nPrint d * 2, 7 / 2, 1 / 3, 2 ^ 10, -2 ^ 2, s, 1e20, 2.5e-3, 1 / 0, "
     "1 = 1.0",
     "3\t3.5\t0.3333333\t1024\t-4\t0.1\t1e+20\t0.0025\tINF\tTrue\n"},
    {"ConversionsBetweenIntegersAndFloatingPoint",
     "Dim i As Integer = 2.7\nDim n As Integer = -2.7\nDim big As Int8 = 300.5\nDim low As UInt8 = -5.0\n"
     "Dim huge As Integer = 1e30\nDim d As Double = 3000000000\nDim s As Single = 16777217\nPrint i, n, big, low, "
     "huge, d, s",
     "2\t-2\t127\t0\t2147483647\t3000000000\t16777216\n"},
    {"ForCountsInAnyNumericType",
     "For d As Double = 0 To 1 Step 0.25\n  Print d\nNext\nFor b As UInt8 = 253 To 255\n  Print b\nNext\n"
     "For i As Int8 = -127 To -128 Step -1\n  Print i\nNext",
     "0\n0.25\n0.5\n0.75\n1\n253\n254\n255\n-127\n-128\n"},
    {"NumberFunctions",
     "Print Abs(-3), Abs(-2.5), Max(2, 7), Max(1.5, -1), Min(3, -4), Ceil(1.2), Floor(-1.2), Round(2.5), Sqrt(16)",
     "3\t2.5\t7\t1.5\t-4\t2\t-2\t3\t4\n"},
    {"NumbersAsText",
     "Print Str(1.5), Str(-42), Str(1 / 3), CStr(1 / 3), CStr(True), CStr(7), Val(\"12abc\"), Val(\" -1.5e3\"), "
     "Val(\"&hFF\"), Val(\"x\")",
     "1.5\t-42\t0.3333333\t0.333333333333333\tTrue\t7\t12\t-1500\t255\t0\n"},
    {"Format",
     "Print Format(1234.5, \"#,##0.00\"), Format(0.5, \"0%\"), Format(-3, \"#\"), Format(3.14159, \"0.0#\"), "
     "Format(5, \"000\"), Format(-2, \"#;(#)\"), Format(0, \"#;-#;zero\"), Format(7, \"\\#0\"), Format(1.005, "
     "\"#.##\")",
     "1,234.50\t50%\t-3\t3.14\t005\t(2)\tzero\t#7\t1\n"},
    {"XorAndBitwise", "Print True Xor True, True Xor False, 12 Xor 10, Not 0", "False\tTrue\t6\t-1\n"},
};
// The For loops to 255 in a UInt8 and down to -128 in an Int8 end at the limit of their type. A
// loop that stepped first and then compared the wrapped counter would never stop. Power binds
// tighter than minus, so -2 ^ 2 is -4. Print and Str show 7 significant digits of 1 / 3, CStr 15.
// In Format, % multiplies by 100, and semicolons separate the patterns for positive, negative and
// zero.
INSTANTIATE_TEST_SUITE_P(Numbers, Language, ::testing::ValuesIn(kNumbers), CaseName<ProgramCase>);

// One variable runs through all the forms, so each result depends on the one before: up to 3, down
// to 0, by fives to 15, down to 13, then by hundreds to 313, the first value above 300.
const ProgramCase kLoops[] = {
    {"EveryDoForm",
     "Dim i As Integer\nDo While i < 3\n  i += 1\nLoop\nPrint i\nDo Until i = 0\n  i -= 1\nLoop\nPrint i\n"
     "Do\n  i += 5\nLoop While i < 12\nPrint i\nDo\n  i -= 1\nLoop Until i < 14\nPrint i\n"
     "Do\n  i += 100\n  If i > 300 Then Exit Do\nLoop\nPrint i",
     "3\n0\n15\n13\n313\n"},
    {"ConditionAtTheEndRunsTheBodyOnce", "Dim n As Integer\nDo\n  n += 1\nLoop Until True\nPrint n", "1\n"},
    {"ContinueGoesOnWithTheNextPass",
     "For i As Integer = 1 To 6\n  If i Mod 2 = 0 Then Continue For\n  Print i\nNext\nDim j As Integer\nWhile j < 4\n"
     "  j += 1\n  If j = 2 Then Continue\n  Print \"w\" + Str(j)\nWend",
     "1\n3\n5\nw1\nw3\nw4\n"},
    {"ExitNamesTheLoop",
     "Dim n As Integer\nDo\n  For i As Integer = 1 To 10\n    n += 1\n    If n = 5 Then Exit Do\n  Next\nLoop\nPrint n",
     "5\n"},
};
// In the While program j is raised before Continue; the other way round, j would stay at 2
// forever. Exit Do from inside the For has to leave both loops: leaving just the For would start
// it again with n already at 5, and the test for 5 would never be true again.
INSTANTIATE_TEST_SUITE_P(Loops, Language, ::testing::ValuesIn(kLoops), CaseName<ProgramCase>);

const ProgramCase kSelect[] = {
    {"CasesOfNumbers",
     "For i As Integer = 0 To 12 Step 3\n  Select Case i\n  Case 0\n    Print \"zero\"\n  Case 1, 2, 3\n    Print "
     "\"few\"\n"
     "  Case 4 To 7\n    Print \"some\"\n  Case Is >= 12\n    Print \"many\"\n  Case Else\n    Print \"else\", i\n"
     "  End Select\nNext",
     "zero\nfew\nsome\nelse\t9\nmany\n"},
    {"CasesOfStringsIgnoreCase", "Select Case \"B\"\nCase \"a\"\n  Print 1\nCase \"b\", \"c\"\n  Print 2\nEnd Select",
     "2\n"},
    {"TheSelectorIsTakenOnce",
     "Dim calls As Integer\nFunction Next1(ByRef n As Integer) As Integer\n  n += 1\n  Return n\nEnd Function\n"
     "Select Case Next1(calls)\nCase 5\nCase 6\nCase Else\nEnd Select\nPrint calls",
     "1\n"},
};
// The selector takes 0, 3, 6, 9 and 12, one for each kind of Case, with 9 falling to Case Else. In
// TheSelectorIsTakenOnce the result 1 matches neither 5 nor 6, so both are compared; a selector
// evaluated again for each Case would leave calls above 1.
INSTANTIATE_TEST_SUITE_P(Select, Language, ::testing::ValuesIn(kSelect), CaseName<ProgramCase>);

const ProgramCase kExceptions[] = {
    {"RaiseTheObjectItself",
     "Dim mine As New IOException\nmine.Message = \"gone\"\nmine.ErrorNumber = -43\nTry\n  Raise mine\n"
     "Catch e As RuntimeException\n  Print e Is mine, e IsA IOException, e.Message, e.ErrorNumber\nEnd Try",
     "True\tTrue\tgone\t-43\n"},
    {"FinallyRunsEveryWay",
     "Sub Try1(kind As Integer)\n  Try\n    If kind = 1 Then Raise New RuntimeException(\"one\")\n    If kind = 2 Then "
     "Return\n"
     "    Print \"body\", kind\n  Catch e As RuntimeException\n    Print \"caught\", e.Message\n  Finally\n"
     "    Print \"finally\", kind\n  End Try\n  Print \"after\", kind\nEnd Sub\nTry1(0)\nTry1(1)\nTry1(2)",
     "body\t0\nfinally\t0\nafter\t0\ncaught\tone\nfinally\t1\nafter\t1\nfinally\t2\n"},
    {"FinallyWithoutCatchLetsTheExceptionGoOn",
     "Try\n  Try\n    Raise New InvalidArgumentException(\"bad\")\n  Finally\n    Print \"inner finally\"\n  End Try\n"
     "Catch e As InvalidArgumentException\n  Print \"outer\", e.Message\nEnd Try",
     "inner finally\nouter\tbad\n"},
    {"DeepRecursionIsAStackOverflow",
     "Function Down(n As Integer) As Integer\n  Return Down(n + 1)\nEnd Function\nTry\n  Print Down(0)\n"
     "Catch e As StackOverflowException\n  Print \"stack overflow\"\nEnd Try",
     "stack overflow\n"},
};
// Finally runs on each way out of the Try: kind 0 falls through, kind 1 is caught first, and kind
// 2 returns, so it prints "finally" but no "after". Raise passes on the object itself, which is
// why e Is mine holds and e is still an IOException under a variable declared RuntimeException.
// Recursion without an end must surface as an exception the program can catch instead of bringing
// down the process, since the tests run in it.
INSTANTIATE_TEST_SUITE_P(Exceptions, Language, ::testing::ValuesIn(kExceptions), CaseName<ProgramCase>);

// The number in Dim and Redim is the last index, not the size: a(3) has 4 elements, Redim a(4)
// gives 5, and Redim a(-1) empties the array. Ubound of an empty array is therefore -1, the same
// value IndexOf gives for an element it cannot find.
const ProgramCase kArrays[] = {
    {"FixedAndDynamic",
     "Dim a(3) As Integer\nDim b() As String\nPrint Ubound(a), a.Count, Ubound(b), b.LastIndex\n"
     "For i As Integer = 0 To a.Ubound\n  a(i) = i * i\nNext\nb.Append \"x\"\nb.Add(\"y\")\nb.Insert(0, \"w\")\n"
     "Print a(3), b(0) + b(1) + b(2), b.IndexOf(\"Y\"), b.IndexOf(\"z\")\nb.Remove(1)\nPrint b.Count, b(1)",
     "3\t4\t-1\t-1\n9\twxy\t2\t-1\n2\ty\n"},
    {"RedimKeepsWhatFits",
     "Dim a(1) As Integer\na(0) = 7\nRedim a(4)\nPrint a.Count, a(0), a(4)\nRedim a(-1)\nPrint a.Count",
     "5\t7\t0\n0\n"},
    {"ForEachSeesEveryElement",
     "Dim names() As String\nnames.Append \"a\"\nnames.Append \"b\"\nDim all As String\nFor Each n As String In names\n"
     "  all += n\nNext\nDim d As Double\nDim nums(2) As Integer\nnums(2) = 5\nFor Each d In nums\n  Print "
     "d\nNext\nPrint all",
     "0\n0\n5\nab\n"},
    {"ArraysAreShared",
     "Sub Fill(values() As Integer)\n  values.Append 42\nEnd Sub\nDim a() As Integer\nDim b() As Integer = a\nFill(a)\n"
     "Print b.Count, b(0)",
     "1\t42\n"},
    {"ArrayOfValues",
     "Dim names() As String = Array(\"a\", \"b\")\nDim mixed() As Double = Array(1, 2.5)\nDim wide = Array(1, "
     "3000000000)\n"
     "Print names.Count, names(1), mixed(0) + mixed(1), wide(1), Join(Array(\"x\", \"y\"), \"-\")",
     "2\tb\t3.5\t3000000000\tx-y\n"},
    {"TooLargeIsOutOfMemory",
     "Dim a() As Integer\nTry\n  Redim a(9223372036854775807)\nCatch e As OutOfMemoryException\n  Print \"too "
     "large\"\nEnd Try\n"
     "Try\n  Redim a(-2)\nCatch e As OutOfBoundsException\n  Print e.Message\nEnd Try\nPrint a.Count",
     "too large\nan array cannot end at -2\n0\n"},
    {"OutOfBoundsIsCaught",
     "Dim a(1) As Integer\nTry\n  a(2) = 1\nCatch e As OutOfBoundsException\n  Print e.Message\nEnd Try",
     "index 2 is outside an array of 2 elements\n"},
};
// Assigning or passing an array shares it, so the element Fill appends through a is seen through b
// without ByRef. The size is the last index plus one, which for 9223372036854775807 no longer fits
// an Int64; it must be refused as out of memory, not wrapped. An end of -2 is below the lowest
// allowed, -1, and after both failures the array still has 0 elements.
INSTANTIATE_TEST_SUITE_P(Arrays, Language, ::testing::ValuesIn(kArrays), CaseName<ProgramCase>);

const ProgramCase kText[] = {
    {"Search",
     "Print InStr(\"Hello\", \"L\"), InStr(3, \"hello\", \"l\"), InStr(\"h\xC3\xA9llo\", \"llo\"), InStr(\"abc\", "
     "\"x\"), "
     "InStr(9, \"abc\", \"a\")",
     "3\t3\t3\t0\t0\n"},
    {"Replacing",
     "Print Replace(\"a-b-c\", \"-\", \"+\"), ReplaceAll(\"a-b-c\", \"-\", \"\"), ReplaceAll(\"AaA\", \"a\", \"x\")",
     "a+b-c\tabc\txxx\n"},
    {"TrimsAndFields",
     "Print \"[\" + Trim(\"  a b \" + Chr(9)) + \"]\", \"[\" + LTrim(\" a \") + \"]\", \"[\" + RTrim(\" a \") + \"]\", "
     "NthField(\"a,b,,c\", \",\", 2), NthField(\"a,b\", \",\", 5) = \"\", CountFields(\"a,b,,c\", \",\")",
     "[a b]\t[a ]\t[ a]\tb\tTrue\t4\n"},
    {"SplitAndJoin",
     "Dim parts() As String = Split(\"a,b,,c\", \",\")\nPrint parts.Count, parts(3), Join(parts, \"+\"), Split(\"x "
     "y\").Count, "
     "Split(\"\", \",\").Count, Join(Split(\"one two\"))",
     "4\tc\ta+b++c\t2\t0\tone two\n"},
    {"Case", "Print Uppercase(\"abc \xC3\xA9\"), Lowercase(\"ABC \xC3\x89\"), EndOfLine = Chr(10)",
     "ABC \xC3\x89\tabc \xC3\xA9\tTrue\n"},
};
// InStr counts from 1, in characters and not bytes: "llo" is at 3 although the accented letter
// before it takes two bytes. Search and ReplaceAll ignore case, and 0 means not found, also for a
// start beyond the text. Empty fields count, so "a,b,,c" has 4, but splitting an empty string
// gives no elements. Split and Join use a space when no separator is given.
INSTANTIATE_TEST_SUITE_P(Text, Language, ::testing::ValuesIn(kText), CaseName<ProgramCase>);

const ProgramCase kMemoryBlockValues[] = {
    {"ByteOrders",
     "Dim m As New MemoryBlock(8)\nPrint m.LittleEndian\nm.Int32Value(0) = &h01020304\nPrint m.Byte(0), m.Byte(3)\n"
     "m.LittleEndian = False\nm.Int32Value(4) = &h01020304\nPrint m.Byte(4), m.Byte(7), Hex(m.Int32Value(0))",
     "True\n4\t1\n1\t4\t4030201\n"},
    {"EveryWidth",
     "Dim m As New MemoryBlock(16)\nm.Int64Value(0) = -2\nPrint m.Int64Value(0), m.UInt64Value(0), m.UInt32Value(0), "
     "m.UInt8Value(0), "
     "m.Int8Value(0), m.Int16Value(0), m.UInt16Value(6)\nm.DoubleValue(8) = 1.5\nm.SingleValue(0) = 0.25\n"
     "Print m.DoubleValue(8), m.SingleValue(0), Hex(m.UInt32Value(0))",
     "-2\t18446744073709551614\t4294967294\t254\t-2\t-2\t65535\n1.5\t0.25\t3E800000\n"},
    {"PointersIntoABlock",
     "Dim m As New MemoryBlock(16)\nDim p As Ptr = m\np.Int32(0) = &h01020304\nDim q As Ptr = p + 8\nq.Double(0) = "
     "2.5\n"
     "Print m.Byte(0), p.Byte(3), m.DoubleValue(8), (q - 8).Int32(0) = p.Int32(0), q = p, q - 8 = p, 8 + p = q\n"
     "Try\n  Print q.Int64(4)\nCatch e As OutOfBoundsException\n  Print e.Message\nEnd Try\nDim none As Ptr\n"
     "Try\n  Print none.Byte(0)\nCatch e As NilObjectException\n  Print none = Nil, e.Message\nEnd Try",
     "4\t1\t2.5\tTrue\tFalse\tTrue\tTrue\nbytes 12 to 20 are outside a memoryblock of 16 bytes\nTrue\tthe Ptr is "
     "Nil\n"},
    {"ValuesOutsideTheBlock",
     "Dim m As New MemoryBlock(4)\nTry\n  Print m.Int32Value(1)\nCatch e As OutOfBoundsException\n  Print "
     "e.Message\nEnd Try",
     "bytes 1 to 5 are outside a memoryblock of 4 bytes\n"},
};
// LittleEndian affects how later calls read and write, not the bytes already stored: the first
// four were written as 4, 3, 2, 1 and read back big-endian as 04030201, which Hex prints without
// the leading zero. Pointer offsets are in bytes and the block's limits still apply: q is at 8, so
// Int64(4) covers 12 to 20 of 16 bytes. An access is refused when its end lies outside, even if it
// starts inside, as with Int32Value(1) in 4 bytes.
INSTANTIATE_TEST_SUITE_P(MemoryBlockValues, Language, ::testing::ValuesIn(kMemoryBlockValues), CaseName<ProgramCase>);

// Called from inside a Sub, Quit ends the whole program and not just the routine, so "after" is
// never printed.
TEST_F(HostrunTest, QuitEndsTheProgramWithItsStatus) {
  Outcome outcome = Run("Sub Leave()\n  Quit 7\nEnd Sub\nPrint \"before\"\nLeave\nPrint \"after\"");
  EXPECT_EQ(outcome.status, 7) << outcome;
  EXPECT_EQ(outcome.out, "before\n");
  // Without an argument the status is 0.
  EXPECT_EQ(Run("Quit").status, 0);
}

}  // namespace
}  // namespace hostrun_test
