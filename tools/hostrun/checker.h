// Resolves every name of a program and checks its types against the
// language's rules and the declarations registered with the host, before
// anything runs.
#pragma once

#include <optional>

#include "ast.h"
#include "program.h"
#include "source.h"
#include "vocabulary.h"

namespace hostrun {

// The program ready to run; nullopt with the first type error.
std::optional<ir::Program> Check(const ast::Program &program, const Vocabulary &vocabulary, Diagnostic *error);

}  // namespace hostrun
