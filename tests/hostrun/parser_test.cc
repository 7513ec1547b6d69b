// Syntax errors, each at the place and with the message a program's author
// sees, and the shapes of statements whose parse decides what they mean.

#include <gtest/gtest.h>

#include "parser.h"

namespace {

using hostrun::ast::BinaryOp;
using hostrun::ast::ExprKind;
using hostrun::ast::StmtKind;

struct SyntaxError {
  const char *source;
  int line;
  int column;
  const char *message;
};

void PrintTo(const SyntaxError &e, std::ostream *os) { *os << '"' << e.source << '"'; }

class ParserErrors : public ::testing::TestWithParam<SyntaxError> {};

TEST_P(ParserErrors, AreReportedAtTheirToken) {
  hostrun::Diagnostic error;
  EXPECT_FALSE(hostrun::Parse(GetParam().source, &error));
  EXPECT_EQ(error.message, GetParam().message);
  EXPECT_EQ(error.where.line, GetParam().line);
  EXPECT_EQ(error.where.column, GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, ParserErrors,
    ::testing::Values(
        SyntaxError{"Print (1 + 2", 1, 13, "expected ')' but found the end of the program"},
        SyntaxError{"Dim 5 As Integer", 1, 5, "expected a name but found a number"},
        SyntaxError{"Dim x Integer", 1, 7, "expected As but found 'Integer'"},
        SyntaxError{"Dim a, b As Integer = 1", 1, 13, "an initial value needs a Dim of one name"},
        SyntaxError{"Dim next As Integer", 1, 5, "expected a name but found 'next'"},
        SyntaxError{"If 1 < 2\nPrint 1\nEnd If", 1, 9, "expected Then but found the end of the line"},
        SyntaxError{"If True Then\nPrint 1\n", 3, 1, "expected End but found the end of the program"},
        SyntaxError{"If True Then\nPrint 1\nEnd While", 3, 5, "expected If but found 'While'"},
        SyntaxError{"While True\nPrint 1\n", 3, 1, "expected Wend but found the end of the program"},
        SyntaxError{"For i = 1 To\nNext", 1, 13, "expected an expression but found the end of the line"},
        SyntaxError{"For i = 1 To 2\nNext j", 2, 6, "Next names 'j' but the loop counts 'i'"},
        SyntaxError{"Try\nPrint 1\nEnd Try", 3, 1, "expected Catch but found 'End'"},
        SyntaxError{"Exit", 1, 5, "expected While or For after Exit but found the end of the program"},
        SyntaxError{"Wend", 1, 1, "'Wend' without a matching statement"},
        SyntaxError{"Next", 1, 1, "'Next' without a matching statement"},
        SyntaxError{"x.", 1, 3, "expected a member name after '.' but found the end of the program"},
        SyntaxError{"1 + 2", 1, 3, "expected a call or an assignment"},
        SyntaxError{"Print 1\nEnd If", 2, 1, "'End' without a matching statement"},
        SyntaxError{"Print 1 2", 1, 9, "expected the end of the statement but found a number"},
        SyntaxError{"x = = 1", 1, 5, "expected an expression but found '='"},
        SyntaxError{"Then", 1, 1, "unexpected 'Then'"}));

TEST(Parser, ReportsLexerErrorsToo) {
  hostrun::Diagnostic error;
  EXPECT_FALSE(hostrun::Parse("Print \"open", &error));
  EXPECT_EQ(error.message, "string literal is not closed");
}

TEST(Parser, MultiplicationBindsTighterThanAdditionAndComparison) {
  hostrun::Diagnostic error;
  auto program = hostrun::Parse("x = 1 + 2 * 3 = 7 And Not y", &error);
  ASSERT_TRUE(program) << error.message;
  const auto &value = *program->body.at(0)->value;
  ASSERT_EQ(value.kind, ExprKind::Binary);
  EXPECT_EQ(value.binary, BinaryOp::And);
  const auto &comparison = *value.operand;
  EXPECT_EQ(comparison.binary, BinaryOp::Equal);
  EXPECT_EQ(comparison.operand->binary, BinaryOp::Add);
  EXPECT_EQ(comparison.operand->right->binary, BinaryOp::Multiply);
  EXPECT_EQ(value.right->kind, ExprKind::Unary);
}

TEST(Parser, CallsWithoutParenthesesTakeTheirArguments) {
  hostrun::Diagnostic error;
  auto program = hostrun::Parse("s.Write \"a\", 2\ns.Close\nCall f.Open(True)", &error);
  ASSERT_TRUE(program) << error.message;
  ASSERT_EQ(program->body.size(), 3u);
  const auto &write = *program->body[0]->value;
  EXPECT_EQ(write.kind, ExprKind::Call);
  EXPECT_EQ(write.args.size(), 2u);
  EXPECT_EQ(program->body[1]->value->kind, ExprKind::Member);
  EXPECT_EQ(program->body[2]->kind, StmtKind::Call);
}

TEST(Parser, OneLineIfTakesAnElse) {
  hostrun::Diagnostic error;
  auto program = hostrun::Parse("If a Then Print 1 Else x = 2\nPrint 3", &error);
  ASSERT_TRUE(program) << error.message;
  ASSERT_EQ(program->body.size(), 2u);
  const auto &branches = program->body[0]->branches;
  ASSERT_EQ(branches.size(), 2u);
  EXPECT_EQ(branches[0].body.at(0)->kind, StmtKind::Print);
  EXPECT_EQ(branches[1].condition, nullptr);
  EXPECT_EQ(branches[1].body.at(0)->kind, StmtKind::Assign);
}

TEST(Parser, DimAsNewIsADeclarationWithANewValue) {
  hostrun::Diagnostic error;
  auto program = hostrun::Parse("Dim m As New MemoryBlock(8), n As Integer", &error);
  ASSERT_TRUE(program) << error.message;
  const auto &declarations = program->body.at(0)->declarations;
  ASSERT_EQ(declarations.size(), 2u);
  EXPECT_EQ(declarations[0].type.name, "MemoryBlock");
  ASSERT_NE(declarations[0].init, nullptr);
  EXPECT_EQ(declarations[0].init->kind, ExprKind::New);
  EXPECT_EQ(declarations[0].init->args.size(), 1u);
  EXPECT_EQ(declarations[1].init, nullptr);
}

}  // namespace
