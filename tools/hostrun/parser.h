// Reads the tokens of a program into its syntax tree.
#pragma once

#include <optional>
#include <string_view>

#include "ast.h"
#include "source.h"

namespace hostrun {

// The syntax tree of a program's text; nullopt with the first syntax error.
std::optional<ast::Program> Parse(std::string_view source, Diagnostic *error);

}  // namespace hostrun
