// Syntax errors, each at the place and with the message a program's author
// sees; every error of a program, not just the first; nesting that would
// take the front end's stack, refused; and the shapes of statements and
// expressions whose parse decides what they mean.

#include <gtest/gtest.h>

#include "case_name.h"
#include "parser.h"

namespace {

using hostrun::ast::BinaryOp;
using hostrun::ast::Expr;
using hostrun::ast::ExprKind;
using hostrun::ast::StmtKind;

// Gives program texts to the parser and checks either the diagnostics it collects or the tree it
// returns. Tables of cases drive the tests for single errors, excessive depth and operator
// grouping; separate tests cover recovery, the limit on reported errors and the form of particular
// statements. Errors arrive through a Diagnostics object passed to each parse, and a tree comes
// back even when errors were found. Tests that inspect a tree for a correct program first insist
// that no error was reported.
struct SyntaxError {
  const char *source;
  int line;
  int column;
  const char *message;
};

void PrintTo(const SyntaxError &e, std::ostream *os) { *os << '"' << e.source << '"'; }

class ParserErrors : public ::testing::TestWithParam<SyntaxError> {};

// Only the first error is compared, so a row may cause further ones. Recovery after an error has
// its own test below.
TEST_P(ParserErrors, AreReportedAtTheirToken) {
  hostrun::Diagnostics errors;
  hostrun::Parse(GetParam().source, &errors);
  // Fatal, because the next lines read the first element.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.list()[0].message, GetParam().message);
  EXPECT_EQ(errors.list()[0].where.line, GetParam().line);
  EXPECT_EQ(errors.list()[0].where.column, GetParam().column);
}

// An unclosed block is reported where the parser meets something that cannot continue it, while
// the message gives the line that opened it. A final newline starts a new line, so a two-line
// program that lacks its End If fails at 3:1. When blocks nest, the innermost open one is named: a
// Next inside an open If complains about the If, not the For.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParserErrors,
    ::testing::Values(
        SyntaxError{"Print (1 + 2", 1, 13, "expected ')' but found the end of the program"},
        SyntaxError{"Dim 5 As Integer", 1, 5, "expected a name but found a number"},
        SyntaxError{"Dim x Integer", 1, 7, "expected As but found 'Integer'"},
        SyntaxError{"Dim a, b As Integer = 1", 1, 13, "an initial value needs a Dim of one name"},
        SyntaxError{"Dim next As Integer", 1, 5, "expected a name but found 'next'"},
        SyntaxError{"If 1 < 2\nPrint 1\nEnd If", 1, 9, "expected Then but found the end of the line"},
        SyntaxError{"If True Then\nPrint 1\n", 3, 1,
                    "expected End If to close the If of line 1, but found the end of the program"},
        SyntaxError{"Print 0\nIf True Then\nPrint 1\nEnd While", 4, 1,
                    "expected End If to close the If of line 2, but found 'End While'"},
        SyntaxError{"While True\nPrint 1\n", 3, 1,
                    "expected Wend to close the While of line 1, but found the end of the program"},
        SyntaxError{"For i = 1 To 3\n  If i = 2 Then\n    Print i\nNext", 4, 1,
                    "expected End If to close the If of line 2, but found 'Next'"},
        SyntaxError{"For i = 1 To\nNext", 1, 13, "expected an expression but found the end of the line"},
        SyntaxError{"For i = 1 To 2\nNext j", 2, 6, "Next names 'j' but the loop counts 'i'"},
        SyntaxError{"Try\nPrint 1\nEnd Try", 3, 1, "expected Catch or Finally but found 'End'"},
        SyntaxError{"Exit Then", 1, 6, "expected For, While, Do, Sub or Function after Exit but found 'Then'"},
        SyntaxError{"Continue Sub", 1, 10, "expected For, While or Do after Continue but found 'Sub'"},
        SyntaxError{"Do While True\nLoop Until False", 2, 6, "a Do loop has its condition at one end, not both"},
        SyntaxError{"Do\nPrint 1\n", 3, 1, "expected Loop to close the Do of line 1, but found the end of the program"},
        SyntaxError{"Select Case 1\nCase Is Mod 2\nEnd Select", 2, 9,
                    "expected a comparison after Case Is but found 'Mod'"},
        SyntaxError{"Select Case 1\nCase 1\n", 3, 1,
                    "expected End Select to close the Select Case of line 1, but found the end of the program"},
        SyntaxError{"Sub S()\nPrint 1\nEnd Function", 3, 1,
                    "expected End Sub to close the Sub of line 1, but found 'End Function'"},
        SyntaxError{"If True Then\nSub S()\nEnd Sub\nEnd If", 2, 1,
                    "a Sub is declared only at the top level of a program"},
        SyntaxError{"Function F() As Integer\nFunction G() As Integer\nEnd Function", 2, 1,
                    "a Function is declared only at the top level of a program"},
        SyntaxError{"Function F(x Integer) As Integer\nEnd Function", 1, 14, "expected As but found 'Integer'"},
        SyntaxError{"Dim a(1, 2) As Integer", 1, 8, "arrays have one dimension"},
        SyntaxError{"Dim a(3) As Integer = 1", 1, 13, "an array with bounds takes no initial value"},
        SyntaxError{"Dim a, b = 1", 1, 8, "'a' has no type"}, SyntaxError{"Raise", 1, 6, "Raise needs an exception"},
        SyntaxError{"x += ", 1, 6, "expected an expression but found the end of the program"},
        SyntaxError{"Wend", 1, 1, "'Wend' without a matching statement"},
        SyntaxError{"Next", 1, 1, "'Next' without a matching statement"},
        SyntaxError{"x.", 1, 3, "expected a member name after '.' but found the end of the program"},
        SyntaxError{"1 + 2", 1, 1, "expected a statement but found a number"},
        SyntaxError{"(1) + 2", 1, 5, "expected a call or an assignment"},
        SyntaxError{"Print 1\nEnd If", 2, 1, "'End' without a matching statement"},
        SyntaxError{"Print 1 2", 1, 9, "expected the end of the statement but found a number"},
        SyntaxError{"x = = 1", 1, 5, "expected an expression but found '='"},
        SyntaxError{"Then", 1, 1, "expected a statement but found 'Then'"},
        // Columns count characters, not bytes.
        SyntaxError{"s = \"\xC3\xA9t\xC3\xA9\" 1", 1, 11, "expected the end of the statement but found a number"}),
    [](const ::testing::TestParamInfo<SyntaxError> &p) { return lbs_testing::NameFromText(p.index, p.param.source); });

// Every statement with an error is reported, and the ones between them are read.
TEST(Parser, ReportsEveryErrorAndGoesOn) {
  hostrun::Diagnostics errors;
  hostrun::ast::Program program = hostrun::Parse(
      "Print 1 +\nPrint 2\nDim 3 As Integer\nWhile True\n  x = = 1\nWend\nPrint \"open\nPrint 4", &errors);
  // Joining the errors into one text checks their number, order, places and messages together.
  std::string shown;
  for (const hostrun::Diagnostic &d : errors.list()) {
    shown += std::to_string(d.where.line) + ":" + std::to_string(d.where.column) + " " + d.message + "\n";
  }
  EXPECT_EQ(shown,
            "1:10 expected an expression but found the end of the line\n"
            "3:5 expected a name but found a number\n"
            "5:7 expected an expression but found '='\n"
            "7:7 string literal is not closed\n");
  // Print 2, While, the Print of the string that is not one, Print 4.
  ASSERT_EQ(program.body.statements.size(), 4u);
  // Index 1 is the While because Print 2 is the first statement that survives.
  EXPECT_EQ(program.body.statements[1]->kind, StmtKind::While);
}

TEST(Parser, StopsReportingAtTheBound) {
  // Each line is one faulty statement. There must be more of them than Diagnostics::kMost, or the
  // list would never reach its limit.
  std::string source;
  for (int i = 0; i < 50; ++i) source += "Print )\n";
  hostrun::Diagnostics errors;
  hostrun::Parse(source, &errors);
  EXPECT_EQ(errors.list().size(), hostrun::Diagnostics::kMost);
  // The flag tells a list cut off at the limit from one that merely happens to have that many
  // errors.
  EXPECT_TRUE(errors.truncated());
}

// Nesting past the parser's bounds is one error, wherever it happens, and
// the parse returns (instead of taking the stack with it). Each case is a
// program of `count` repetitions of `unit` between `head` and `tail`, built
// by its test rather than when the test program starts.
struct DeepCase {
  // Doubles as the gtest name of the case, so it must be unique in the table and made of
  // characters gtest accepts in names.
  const char *name;
  const char *head;
  const char *unit;
  int count;
  // Closes nothing: the parentheses and blocks opened by the units stay open, and the parser has
  // to give up before that matters.
  const char *tail;
  const char *message;
};

// Prints the name alone, since a built program can run to hundreds of thousands of characters.
void PrintTo(const DeepCase &c, std::ostream *os) { *os << c.name; }

// n must not be negative: the cast would turn it into an enormous size, and reserve would throw
// for a non-empty s. With n at 0 the result is empty.
std::string Repeat(const std::string &s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class ParserDepth : public ::testing::TestWithParam<DeepCase> {};

TEST_P(ParserDepth, IsRefusedWithOneError) {
  const DeepCase &c = GetParam();
  hostrun::Diagnostics errors;
  hostrun::Parse(c.head + Repeat(c.unit, c.count) + c.tail, &errors);
  // The count matters as much as the message. Leaving thousands of open levels must not add an
  // error for each missing parenthesis or End If.
  ASSERT_EQ(errors.list().size(), 1u);
  EXPECT_EQ(errors.list()[0].message, c.message);
}

// Rows that reach the same bound by different routes share these texts. The numbers in them have
// to change along with the parser's bounds.
constexpr const char *kTooDeepExpression = "this expression is nested more than 256 deep";
constexpr const char *kTooDeepStatements = "statements are nested more than 64 deep";
// LongSum has a message of its own because its depth comes from chained operations, not from
// nesting in the source. OneLineIfs nests statements without any line ends. Each unit of Loops
// opens two blocks, so 15000 units ask for 30000 levels.
INSTANTIATE_TEST_SUITE_P(
    Parser, ParserDepth,
    ::testing::Values(
        DeepCase{"LongSum", "Print ", "1 + ", 30000, "1",
                 "this expression is nested more than 256 operations deep; split it over several statements"},
        DeepCase{"Negations", "Print ", "-", 50000, "1", kTooDeepExpression},
        DeepCase{"Parentheses", "Print ", "(", 50000, "1", kTooDeepExpression},
        DeepCase{"Nots", "Print ", "Not ", 50000, "True", kTooDeepExpression},
        DeepCase{"Calls", "Print ", "Len(", 30000, "1", kTooDeepExpression},
        DeepCase{"Members", "Print ", "a.b(", 30000, "1", kTooDeepExpression},
        DeepCase{"Ifs", "", "If True Then\n", 30000, "", kTooDeepStatements},
        DeepCase{"OneLineIfs", "", "If True Then ", 30000, "Print 1", kTooDeepStatements},
        DeepCase{"Loops", "", "While True\nFor i = 1 To 2\n", 15000, "", kTooDeepStatements}),
    [](const ::testing::TestParamInfo<DeepCase> &c) { return std::string(c.param.name); });

TEST(Parser, NestingWithinTheBoundsIsRead) {
  hostrun::Diagnostics errors;
  // The 200 parentheses are closed before the long sum starts. Together with its 201 additions
  // they would exceed 256, so the case also shows that the two are not simply added up. Sixty
  // empty Ifs follow, under the bound of 64.
  hostrun::Parse("Print " + Repeat("(", 200) + "1" + Repeat(")", 200) + " + " + Repeat("1 + ", 200) + "1\n" +
                     Repeat("If True Then\n", 60) + Repeat("End If\n", 60),
                 &errors);
  EXPECT_TRUE(errors.empty()) << errors.list().front().message;
}

// An expression with its structure in parentheses: (a + (b * c)).
std::string Shape(const Expr &e) {
  // An operator absent from this table comes out as "?", which makes the comparison fail visibly.
  static const std::pair<BinaryOp, const char *> kText[] = {
      {BinaryOp::Power, "^"},          {BinaryOp::Multiply, "*"},      {BinaryOp::Divide, "/"},
      {BinaryOp::IntegerDivide, "\\"}, {BinaryOp::Modulo, "Mod"},      {BinaryOp::Add, "+"},
      {BinaryOp::Subtract, "-"},       {BinaryOp::Join, "&"},          {BinaryOp::Equal, "="},
      {BinaryOp::NotEqual, "<>"},      {BinaryOp::Less, "<"},          {BinaryOp::Greater, ">"},
      {BinaryOp::LessEqual, "<="},     {BinaryOp::GreaterEqual, ">="}, {BinaryOp::Is, "Is"},
      {BinaryOp::And, "And"},          {BinaryOp::Or, "Or"},           {BinaryOp::Xor, "Xor"}};
  switch (e.kind) {
    case ExprKind::Name: return e.text;
    case ExprKind::Integer: return std::to_string(e.number);
    case ExprKind::Unary:
      // A unary operator adds no parentheses of its own, so the place of the others shows what it
      // covers. "(Not a = b)" means Not applies to a alone; if it covered the comparison, the text
      // would be "Not (a = b)".
      return std::string(e.unary == hostrun::ast::UnaryOp::Not ? "Not " : "-") + Shape(*e.operands[0]);
    case ExprKind::Binary:
      for (const auto &[op, text] : kText) {
        if (op == e.binary) return "(" + Shape(*e.operands[0]) + " " + text + " " + Shape(*e.operands[1]) + ")";
      }
      return "?";
    // IsA has one operand expression; its right side is a type name kept in a separate field.
    case ExprKind::IsA: return "(" + Shape(*e.operands[0]) + " IsA " + e.typeName.name + ")";
    default: return "?";
  }
}

struct PrecedenceCase {
  const char *expression;
  const char *shape;
};

void PrintTo(const PrecedenceCase &c, std::ostream *os) { *os << c.expression; }

class ParserPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

// The prefix turns the expression into the value of an assignment. The first = is therefore the
// assignment, and any = in the row itself is a comparison.
TEST_P(ParserPrecedence, GroupsOperands) {
  hostrun::Diagnostics errors;
  hostrun::ast::Program program = hostrun::Parse(std::string("x = ") + GetParam().expression, &errors);
  ASSERT_TRUE(errors.empty()) << errors.list().front().message;
  // at(0) throws if the body is empty, where plain indexing would be undefined.
  EXPECT_EQ(Shape(*program.body.statements.at(0)->value), GetParam().shape);
}

// Operators such as *, \, Mod and / group from left to right, and so do chained comparisons and ^,
// which makes a ^ b ^ c mean (a ^ b) ^ c. The minus in -a ^ b * c covers the power but not the
// product. And groups before Or and Xor.
INSTANTIATE_TEST_SUITE_P(Parser, ParserPrecedence,
                         ::testing::Values(PrecedenceCase{"1 + 2 * 3 = 7 And Not y", "(((1 + (2 * 3)) = 7) And Not y)"},
                                           PrecedenceCase{"a - b - c", "((a - b) - c)"},
                                           PrecedenceCase{"a * b \\ c Mod d / e", "((((a * b) \\ c) Mod d) / e)"},
                                           PrecedenceCase{"a & b + c", "((a & b) + c)"},
                                           PrecedenceCase{"a Or b And c Xor d", "((a Or (b And c)) Xor d)"},
                                           PrecedenceCase{"-a ^ b * c", "(-(a ^ b) * c)"},
                                           PrecedenceCase{"a ^ b ^ c", "((a ^ b) ^ c)"},
                                           PrecedenceCase{"Not a = b", "(Not a = b)"},
                                           PrecedenceCase{"a < b = c <> d", "(((a < b) = c) <> d)"},
                                           PrecedenceCase{"a Is b Or c IsA T", "((a Is b) Or (c IsA T))"}),
                         [](const ::testing::TestParamInfo<PrecedenceCase> &p) {
                           return lbs_testing::NameFromText(p.index, p.param.expression);
                         });

TEST(Parser, CallsWithoutParenthesesTakeTheirArguments) {
  hostrun::Diagnostics errors;
  auto program = hostrun::Parse("s.Write \"a\", 2\ns.Close\nCall f.Open(True)", &errors);
  ASSERT_TRUE(errors.empty()) << errors.list().front().message;
  const auto &body = program.body.statements;
  ASSERT_EQ(body.size(), 3u);
  EXPECT_EQ(body[0]->value->kind, ExprKind::Call);
  EXPECT_EQ(body[0]->value->operands.size(), 3u);  // the callee and two arguments
  // Without arguments or parentheses the expression stays a plain Member and is not wrapped in a
  // Call with no arguments.
  EXPECT_EQ(body[1]->value->kind, ExprKind::Member);
  // The keyword Call makes a statement kind of its own, even though its expression also has
  // parentheses.
  EXPECT_EQ(body[2]->kind, StmtKind::Call);
}

TEST(Parser, OneLineIfTakesStatementsAndAnElse) {
  hostrun::Diagnostics errors;
  auto program = hostrun::Parse("If a Then Print 1 : Print 2 Else x = 2\nPrint 3 : Print 4", &errors);
  ASSERT_TRUE(errors.empty()) << errors.list().front().message;
  // The colon in the first line separates statements inside the Then part, while the one in the
  // second line separates two at the top level. That gives the If plus two Prints.
  ASSERT_EQ(program.body.statements.size(), 3u);
  const auto &branches = program.body.statements[0]->branches;
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches[0].body.statements.size(), 2u);
  // The Else part is stored as a last branch whose condition is null.
  EXPECT_EQ(branches[1].condition, nullptr);
  EXPECT_EQ(branches[1].body.statements.at(0)->kind, StmtKind::Assign);
}

TEST(Parser, DimAsNewIsADeclarationWithANewValue) {
  hostrun::Diagnostics errors;
  auto program = hostrun::Parse("Dim m As New MemoryBlock(8), n As Integer", &errors);
  ASSERT_TRUE(errors.empty()) << errors.list().front().message;
  const auto &declarations = program.body.statements.at(0)->declarations;
  // A single Dim statement carries both declarations, each with its own type and initial value.
  ASSERT_EQ(declarations.size(), 2u);
  EXPECT_EQ(declarations[0].type->name, "MemoryBlock");
  ASSERT_NE(declarations[0].init, nullptr);
  EXPECT_EQ(declarations[0].init->kind, ExprKind::New);
  // The operands of New are just the constructor's arguments, here the 8. A Call differs in that
  // its first operand is the callee.
  EXPECT_EQ(declarations[0].init->operands.size(), 1u);
  // A null init marks a declaration without an initial value.
  EXPECT_EQ(declarations[1].init, nullptr);
}

}  // namespace
