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
// string), but the language has no String variable that holds Nil. Between
// the language's own numeric types (Int8, UInt32, Double, ...) the
// language ranks: the nearest widening first, then narrowing, then a change
// between integer and floating point.
int ConversionCost(const Type &from, const Type &to, const Vocabulary &vocabulary);

struct Argument {
  Type type;
  bool isVariable = false;  // a plain variable, which a ByRef parameter can take
};

// "Open(String, Boolean)": how a call's argument types read in messages.
std::string DescribeCall(std::string_view name, const std::vector<Argument> &args);

struct Resolution {
  int index = -1;  // the chosen candidate, or -1 with a message
  std::string error;
};

// The candidate the host's resolver picks for these argument types; two
// best candidates are an ambiguity. An argument of a numeric type the host
// has not counts as Integer (narrower than 32 bits) or Int64 (the others).
Resolution ResolveOverload(std::string_view name, const std::vector<const hostemu::Signature *> &candidates,
                           const std::vector<Argument> &args, const Vocabulary &vocabulary);

}  // namespace hostrun
