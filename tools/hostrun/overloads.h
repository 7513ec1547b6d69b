// The checker's side of choosing a declaration: its types brought to the
// host's, and the host's own resolver (overload.h) deciding, so that the
// declaration the checker approves is the one the host calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "types.h"
#include "vocabulary.h"

namespace hostrun {

// How far a value of one type is from another, as the host ranks it
// (hostemu::ConversionCost), or -1 when a variable of the one cannot hold
// the other. A call may pass Nil for a String (the plugin receives the nil
// string), but the language has no String variable that holds Nil.
int ConversionCost(const Type &from, const Type &to, const Vocabulary &vocabulary);

struct Argument {
  Type type;
  bool isVariable = false;  // a plain variable, which a ByRef parameter can take
};

struct Resolution {
  int index = -1;  // the chosen candidate, or -1 with a message
  std::string error;
};

// The candidate the host's resolver picks for these argument types; two
// best candidates are an ambiguity.
Resolution ResolveOverload(std::string_view name, const std::vector<const hostemu::Signature *> &candidates,
                           const std::vector<Argument> &args, const Vocabulary &vocabulary);

}  // namespace hostrun
