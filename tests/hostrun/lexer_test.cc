// The tokens of the language: literals in both bases, strings with doubled
// quotes, two-character operators, the three kinds of comment, line ends.

#include <gtest/gtest.h>

#include "lexer.h"

namespace {

using hostrun::Token;
using hostrun::TokenKind;

// Each token as kind:text, numbers as N:value.
std::string Show(const std::vector<Token> &tokens) {
  std::string out;
  for (const Token &t : tokens) {
    if (!out.empty()) out += " ";
    switch (t.kind) {
      case TokenKind::Name: out += "name:" + t.text; break;
      case TokenKind::Integer: out += "N:" + std::to_string(t.number); break;
      case TokenKind::String: out += "str:" + t.text; break;
      case TokenKind::Symbol: out += t.text; break;
      case TokenKind::LineEnd: out += "EOL"; break;
      case TokenKind::End: out += "END"; break;
    }
  }
  return out;
}

struct LexCase {
  const char *source;
  const char *tokens;
};

void PrintTo(const LexCase &c, std::ostream *os) { *os << '"' << c.source << '"'; }

class LexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTokens, Splits) {
  hostrun::Diagnostic error;
  auto tokens = hostrun::Tokenize(GetParam().source, &error);
  ASSERT_TRUE(tokens) << error.message;
  EXPECT_EQ(Show(*tokens), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTokens,
    ::testing::Values(
        LexCase{"x = 12", "name:x = N:12 END"},
        LexCase{"&hFF &h7fffffff &HFFFFFFFFFFFFFFFF", "N:255 N:2147483647 N:-1 END"},
        LexCase{"9223372036854775807", "N:9223372036854775807 END"},
        LexCase{"\"say \"\"hi\"\"\" \"\"", "str:say \"hi\" str: END"},
        LexCase{"a<=b<>c>=d<e>f", "name:a <= name:b <> name:c >= name:d < name:e > name:f END"},
        LexCase{"a & b \\ c", "name:a & name:b \\ name:c END"},
        LexCase{"Print 1 ' a comment\nPrint 2 // another\nREM a third\nrem\nPrint 3",
                "name:Print N:1 EOL name:Print N:2 EOL EOL EOL name:Print N:3 END"},
        LexCase{"Remove = Premium", "name:Remove = name:Premium END"},
        LexCase{"a.b(1, 2)\r\n", "name:a . name:b ( N:1 , N:2 ) EOL END"},
        LexCase{"s = \"it's // not a comment\"", "name:s = str:it's // not a comment END"}));

struct LexError {
  const char *source;
  int line;
  int column;
  const char *message;
};

void PrintTo(const LexError &e, std::ostream *os) { *os << '"' << e.source << '"'; }

class LexerErrors : public ::testing::TestWithParam<LexError> {};

TEST_P(LexerErrors, AreReportedWhereTheyStart) {
  hostrun::Diagnostic error;
  EXPECT_FALSE(hostrun::Tokenize(GetParam().source, &error));
  EXPECT_EQ(error.where.line, GetParam().line);
  EXPECT_EQ(error.where.column, GetParam().column);
  EXPECT_EQ(error.message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerErrors,
    ::testing::Values(LexError{"Print \"open\nPrint 1", 1, 7, "string literal is not closed"},
                      LexError{"x = 9223372036854775808", 1, 5, "integer literal is too large"},
                      LexError{"x = &h10000000000000000", 1, 5, "hexadecimal literal is too large"},
                      LexError{"x = &h", 1, 5, "expected hexadecimal digits after &h"},
                      LexError{"x = 12ab", 1, 7, "unexpected character after a number"},
                      LexError{"\n  x = 1 # 2", 2, 9, "unexpected character '#'"},
                      LexError{"x = 1;", 1, 6, "unexpected character ';'"}));

}  // namespace
