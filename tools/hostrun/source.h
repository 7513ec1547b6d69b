// Places in a program's text and the messages tied to them.
#pragma once

#include <string>
#include <string_view>

namespace hostrun {

struct Location {
  int line = 0;
  int column = 0;
};

// A syntax or type error, reported as file:line:column: message.
struct Diagnostic {
  Location where;
  std::string message;
};

// Case-insensitive comparison of ASCII names, as the language compares
// keywords, identifiers and type names.
bool SameName(std::string_view a, std::string_view b);

}  // namespace hostrun
