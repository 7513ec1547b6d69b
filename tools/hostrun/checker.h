// Resolves every name of a program and checks its types against the
// language's rules and the declarations registered with the host, before
// anything runs.
#pragma once

#include "ast.h"
#include "source.h"
#include "vocabulary.h"

namespace hostrun {

// Checks the tree in place, making it ready to run (see ast.h); every
// error found goes to errors, a statement at most one each, and when there
// are any the program is not to be run.
void Check(ast::Program *program, const Vocabulary &vocabulary, Diagnostics *errors);

}  // namespace hostrun
