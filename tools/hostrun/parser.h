// Reads the tokens of a program into its syntax tree.
#pragma once

#include <string_view>

#include "ast.h"
#include "source.h"

namespace hostrun {

// How deep the parser lets a program nest: statements within statements,
// and operations within an expression (1 + 1 + ... counts one level for
// each +). The checker and the interpreter walk the tree recursively, and
// these bounds keep that within the stack.
constexpr int kMaxStatementDepth = 64;
constexpr int kMaxExpressionDepth = 256;

// The syntax tree of a program's text, with every syntax error found
// (parsing goes on at the next statement after one); when errors is not
// empty, the tree is not to be run.
ast::Program Parse(std::string_view source, Diagnostics *errors);

}  // namespace hostrun
