// Splits a program's text into tokens: names, integer and string literals,
// operators and line ends. Comments (', // and Rem) are dropped here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source.h"

namespace hostrun {

enum class TokenKind { Name, Integer, String, Symbol, LineEnd, End };

struct Token {
  TokenKind kind = TokenKind::End;
  Location where;
  std::string text;    // the name, the symbol, or the string literal's bytes
  int64_t number = 0;  // an integer literal's value
};

// The tokens of a whole program, always ending with an End token; nullopt
// with a diagnostic at the first character that cannot start a token.
std::optional<std::vector<Token>> Tokenize(std::string_view source, Diagnostic *error);

}  // namespace hostrun
