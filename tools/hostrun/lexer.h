// Splits a program's text into tokens: names, keywords, literals, operators
// and statement ends. Comments (', // and Rem) and line continuations (a
// lone _ at the end of a line) are dropped here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source.h"

namespace hostrun {

// The keywords, each once: X(token, spelling).
// clang-format off
#define HOSTRUN_KEYWORDS(X)  \
  X(And, "And")              \
  X(As, "As")                \
  X(ByRef, "ByRef")          \
  X(ByVal, "ByVal")          \
  X(Call, "Call")            \
  X(Case, "Case")            \
  X(Catch, "Catch")          \
  X(Const, "Const")          \
  X(Continue, "Continue")    \
  X(Dim, "Dim")              \
  X(Do, "Do")                \
  X(Each, "Each")            \
  X(Else, "Else")            \
  X(ElseIf, "ElseIf")        \
  X(End, "End")              \
  X(Exit, "Exit")            \
  X(False, "False")          \
  X(Finally, "Finally")      \
  X(For, "For")              \
  X(Function, "Function")    \
  X(If, "If")                \
  X(In, "In")                \
  X(Is, "Is")                \
  X(IsA, "IsA")              \
  X(Loop, "Loop")            \
  X(Mod, "Mod")              \
  X(New, "New")              \
  X(Next, "Next")            \
  X(Nil, "Nil")              \
  X(Not, "Not")              \
  X(Optional, "Optional")    \
  X(Or, "Or")                \
  X(Print, "Print")          \
  X(Raise, "Raise")          \
  X(Redim, "Redim")          \
  X(Return, "Return")        \
  X(Select, "Select")        \
  X(Step, "Step")            \
  X(Sub, "Sub")              \
  X(Then, "Then")            \
  X(To, "To")                \
  X(True, "True")            \
  X(Try, "Try")              \
  X(Until, "Until")          \
  X(Var, "Var")              \
  X(Wend, "Wend")            \
  X(While, "While")          \
  X(Xor, "Xor")

// The operators and punctuation, longest first where one begins another.
#define HOSTRUN_OPERATORS(X)  \
  X(PlusAssign, "+=")         \
  X(MinusAssign, "-=")        \
  X(StarAssign, "*=")         \
  X(SlashAssign, "/=")        \
  X(BackslashAssign, "\\=")   \
  X(LessEqual, "<=")          \
  X(GreaterEqual, ">=")       \
  X(NotEqual, "<>")           \
  X(LeftParen, "(")           \
  X(RightParen, ")")          \
  X(Comma, ",")               \
  X(Dot, ".")                 \
  X(Plus, "+")                \
  X(Minus, "-")               \
  X(Star, "*")                \
  X(Slash, "/")               \
  X(Backslash, "\\")          \
  X(Caret, "^")               \
  X(Ampersand, "&")           \
  X(Equal, "=")               \
  X(Less, "<")                \
  X(Greater, ">")             \
  X(Colon, ":")
// clang-format on

enum class Tok : uint8_t {
  Name,     // text: as written
  Integer,  // number
  Real,     // real
  String,   // text: the bytes between the quotes
  LineEnd,
  EndOfProgram,
#define HOSTRUN_TOKEN(token, spelling) token,
  HOSTRUN_KEYWORDS(HOSTRUN_TOKEN) HOSTRUN_OPERATORS(HOSTRUN_TOKEN)
#undef HOSTRUN_TOKEN
};

struct Token {
  Tok kind = Tok::EndOfProgram;
  Location where;
  std::string text;    // a name, a keyword or a string literal as written
  int64_t number = 0;  // an integer literal's value
  double real = 0;     // a floating-point literal's value
};

bool IsKeyword(Tok t);
// How a message names a kind of token: "Then", "')'", "a name".
std::string Spelling(Tok t);

// The tokens of a whole program, ending with an EndOfProgram token. Characters that
// start no token are reported and skipped; text that is no UTF-8 (UTF-16, a
// NUL byte) is reported once and gives no tokens but the End.
std::vector<Token> Tokenize(std::string_view source, Diagnostics *errors);

}  // namespace hostrun
