// The tokens of the language: literals in every base, strings with doubled
// quotes, keywords in any case, operators of two characters, the three kinds
// of comment, line continuations, statement ends, and the text encodings a
// program may come in.

#include <gtest/gtest.h>

#include "case_name.h"
#include "lexer.h"

namespace {

using hostrun::Tok;
using hostrun::Token;

// Each token: name:x for names, N:value and R:value for numbers, str:text,
// EOL and END, and keywords and operators as written.
std::string Show(const std::vector<Token> &tokens) {
  // One string for the whole token list lets a test check kinds, values and order in a single
  // comparison, and a failure shows both lists in full.
  std::string out;
  for (const Token &t : tokens) {
    if (!out.empty()) out += " ";
    switch (t.kind) {
      case Tok::Name: out += "name:" + t.text; break;
      // The value is a signed 64-bit number, so a literal with all 64 bits set,
      // &HFFFFFFFFFFFFFFFF, shows as N:-1.
      case Tok::Integer: out += "N:" + std::to_string(t.number); break;
      // std::to_string writes six decimals: 0.25E-2 shows as 0.002500, and a difference beyond the
      // sixth decimal would not be seen.
      case Tok::Real: out += "R:" + std::to_string(t.real); break;
      // The text is the string's value, without its outer quotes and with doubled quotes reduced
      // to one. An empty string therefore shows as a bare "str:".
      case Tok::String: out += "str:" + t.text; break;
      case Tok::LineEnd: out += "EOL"; break;
      case Tok::EndOfProgram: out += "END"; break;
      // The prefix separates keywords from names, while operators and punctuation appear bare.
      // Keywords keep the spelling of the source, such as kw:IF.
      default: out += (hostrun::IsKeyword(t.kind) ? "kw:" : "") + t.text; break;
    }
  }
  return out;
}

struct LexCase {
  const char *source;
  const char *tokens;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of LexCase.
// Failures then show the source text.
void PrintTo(const LexCase &c, std::ostream *os) { *os << '"' << c.source << '"'; }

class LexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTokens, Splits) {
  hostrun::Diagnostics errors;
  std::vector<Token> tokens = hostrun::Tokenize(GetParam().source, &errors);
  // The streamed message is evaluated just when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors.list().front().message;
  EXPECT_EQ(Show(tokens), GetParam().tokens);
}

// A base prefix counts only when a digit of that base follows: in &o9 the 9 is not octal, so the
// result is & and the name o9. "7." is an integer and a separate dot. A comment leaves nothing but
// its line end, and CR LF makes one EOL. The byte order mark is a string literal of its own
// because the D of Dim is a hexadecimal digit and would otherwise be read as part of the \xBF
// escape.
INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerTokens,
    ::testing::Values(LexCase{"x = 12", "name:x = N:12 END"},
                      LexCase{"&hFF &h7fffffff &HFFFFFFFFFFFFFFFF &o17 &b101", "N:255 N:2147483647 N:-1 N:15 N:5 END"},
                      LexCase{"a &bc &o9", "name:a & name:bc & name:o9 END"},
                      LexCase{"9223372036854775807", "N:9223372036854775807 END"},
                      LexCase{"1.5 2e3 0.25E-2 7.", "R:1.500000 R:2000.000000 R:0.002500 N:7 . END"},
                      LexCase{"\"say \"\"hi\"\"\" \"\"", "str:say \"hi\" str: END"},
                      LexCase{"a<=b<>c>=d<e>f", "name:a <= name:b <> name:c >= name:d < name:e > name:f END"},
                      LexCase{"a & b \\ c ^ d", "name:a & name:b \\ name:c ^ name:d END"},
                      LexCase{"x += 1 : y -= 2 : z *= 3 : w /= 4 : v \\= 5",
                              "name:x += N:1 : name:y -= N:2 : name:z *= N:3 : name:w /= N:4 : name:v \\= N:5 END"},
                      LexCase{"IF x THEN print", "kw:IF name:x kw:THEN kw:print END"},
                      LexCase{"Print 1 ' a comment\nPrint 2 // another\nREM a third\nrem\nPrint 3",
                              "kw:Print N:1 EOL kw:Print N:2 EOL EOL EOL kw:Print N:3 END"},
                      LexCase{"Remove = Premium", "name:Remove = name:Premium END"},
                      LexCase{"a.b(1, 2)\r\n", "name:a . name:b ( N:1 , N:2 ) EOL END"},
                      LexCase{"s = \"it's // not a comment\"", "name:s = str:it's // not a comment END"},
                      // A lone _ at the end of a line joins the next; one inside a name does not.
                      LexCase{"x = 1 + _\n  2\ny = 3", "name:x = N:1 + N:2 EOL name:y = N:3 END"},
                      LexCase{"x = 1 _ ' why\n+ 2", "name:x = N:1 + N:2 END"},
                      LexCase{"a_ = _b", "name:a_ = name:_b END"},
                      // Names may be written in any script; a UTF-8 byte order mark is skipped.
                      LexCase{"\xEF\xBB\xBF"
                              "Dim caf\xC3\xA9 = \xE6\x97\xA5\xE6\x9C\xAC",
                              "kw:Dim name:caf\xC3\xA9 = name:\xE6\x97\xA5\xE6\x9C\xAC END"}),
    [](const ::testing::TestParamInfo<LexCase> &p) { return lbs_testing::NameFromText(p.index, p.param.source); });

// The source is a std::string because the UTF-16 rows contain zero bytes, where a C string would
// end. Those rows pass their length explicitly.
struct LexError {
  std::string source;
  int line;
  int column;
  const char *message;
};

void PrintTo(const LexError &e, std::ostream *os) { *os << '"' << e.source << '"'; }

class LexerErrors : public ::testing::TestWithParam<LexError> {};

TEST_P(LexerErrors, AreReportedWhereTheyStart) {
  hostrun::Diagnostics errors;
  hostrun::Tokenize(GetParam().source, &errors);
  // Exactly one error is required, so a bad literal must not set off others. The check is fatal
  // because the lines below index the list.
  ASSERT_EQ(errors.list().size(), 1u);
  EXPECT_EQ(errors.list()[0].message, GetParam().message);
  EXPECT_EQ(errors.list()[0].where.line, GetParam().line);
  EXPECT_EQ(errors.list()[0].where.column, GetParam().column);
}

// Lines and columns count from 1, and an error in a literal points at its first character: 12ab is
// reported at the 1, an open string at its quote. The integer row is one above the 64-bit maximum,
// and the hexadecimal row has 17 digits where 16 fit. In the row with two non-ASCII characters the
// semicolon is character 10 but byte 13.
INSTANTIATE_TEST_SUITE_P(
    Lexer, LexerErrors,
    ::testing::Values(LexError{"Print \"open\nPrint 1", 1, 7, "string literal is not closed"},
                      LexError{"x = 9223372036854775808", 1, 5, "integer literal is too large"},
                      LexError{"x = &h10000000000000000", 1, 5, "hexadecimal literal is too large"},
                      LexError{"x = 1e999", 1, 5, "floating-point literal is too large"},
                      LexError{"x = &h", 1, 5, "expected hexadecimal digits after &h"},
                      LexError{"x = 12ab", 1, 5, "unexpected character after a number"},
                      LexError{"\n  x = 1 # 2", 2, 9, "unexpected character '#'"},
                      LexError{"x = 1;", 1, 6, "unexpected character ';'"},
                      // Columns count characters: é and 日 are one each.
                      LexError{"s = \"\xC3\xA9\xE6\x97\xA5\" ; 1", 1, 10, "unexpected character ';'"},
                      LexError{"x = \xFF", 1, 5, "byte \\xFF is not UTF-8 text"},
                      LexError{
                          "x = 1 \xEF\xBB\xBF", 1, 7,
                          "unexpected byte order mark (U+FEFF); it belongs at the very start of a file, if anywhere"},
                      LexError{"x = \xE2\x82\xAC", 1, 5, "unexpected character U+20AC '\xE2\x82\xAC'"},
                      LexError{std::string("\xFF\xFEP\0r\0", 6), 1, 1,
                               "the program is UTF-16 text (little-endian, with a byte order mark); hostrun reads "
                               "programs in UTF-8"},
                      LexError{std::string("\0P\0r", 4), 1, 1,
                               "the program is UTF-16 text (big-endian); hostrun reads programs in UTF-8"}),
    [](const ::testing::TestParamInfo<LexError> &p) { return lbs_testing::NameFromText(p.index, p.param.source); });

}  // namespace
