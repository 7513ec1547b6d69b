// Which of a member's overloads a call means. One cost model serves the
// host's calls by name and a checker that chooses before the program runs,
// so that both pick the same declaration for the same argument types.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace hostemu {

// How many steps lead from a class up to one of its superclasses (0 for the
// class itself), or -1 when base is not among them.
using ClassDistance = std::function<int(std::string_view derived, std::string_view base)>;

// The cost of passing a value of type `from` by value where `to` is declared,
// or -1 when it cannot be passed:
//   0  the same type
//   1  Integer to Int64; Nil to a MemoryBlock, FolderItem or object
//   2  Int64 to Integer (it keeps its low 32 bits); Nil to a String, which
//      the plugin receives as the nil string the host passes for an empty
//      one, so that a reference overload is preferred
//   n  an instance of a class n steps below the declared one
int ConversionCost(const Type &from, const Type &to, const ClassDistance &distance);

// What a call passes for one parameter.
struct ArgumentType {
  Type type;                // Kind::Nil for Nil
  bool isVariable = false;  // a variable, which a ByRef parameter writes back to
};

// The cost of a call through one declaration. Conversions decide first;
// between declarations that take the arguments alike, the one that needs
// fewer defaults filled in is meant.
struct CallCost {
  int conversions = 0;
  int defaults = 0;
  auto operator<=>(const CallCost &) const = default;
};

// The cost of calling `signature` with `args`, or nullopt with the reason in
// *why. Parameters with defaults may be left out at the end. A ByRef
// parameter takes a variable of exactly its type (or a nil one of a type
// that can be nil).
std::optional<CallCost> CostOfCall(const Signature &signature, const std::vector<ArgumentType> &args,
                                   const ClassDistance &distance, std::string *why);

struct OverloadChoice {
  int index = -1;          // the chosen candidate; -1 when none fits or several fit best
  bool ambiguous = false;  // several fit at the same lowest cost
  std::string why;         // with one candidate that does not fit: the reason
};

OverloadChoice ChooseOverload(const std::vector<const Signature *> &candidates, const std::vector<ArgumentType> &args,
                              const ClassDistance &distance);

}  // namespace hostemu
