// Which declaration a call means: assignment compatibility between types
// and the choice among the overloads of a member, with default arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "types.h"
#include "vocabulary.h"

namespace hostrun {

// How far a value of one type is from another: 0 for the same type (or Nil
// to a reference), 1 for a widening (Integer to Int64, a subclass to its
// class), 2 for the silent narrowing of Int64 to Integer; -1 when the value
// cannot be used as the other type at all.
int ConversionCost(const Type &from, const Type &to, const Vocabulary &vocabulary);

struct Argument {
  Type type;
  bool isVariable = false;  // a plain variable, which a ByRef parameter can take
};

struct Resolution {
  int index = -1;  // the chosen candidate, or -1 with a message
  std::string error;
};

// Picks the candidate whose parameters take the arguments at the lowest total
// cost; parameters with defaults may be left out at the end. A ByRef
// parameter needs a variable of exactly its type. Two best candidates are an
// ambiguity.
Resolution ResolveOverload(std::string_view name, const std::vector<const hostemu::Signature *> &candidates,
                           const std::vector<Argument> &args, const Vocabulary &vocabulary);

}  // namespace hostrun
