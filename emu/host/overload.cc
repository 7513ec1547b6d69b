/*
 * Decides which of several overloaded signatures a call means. ChooseOverload has CostOfCall price
 * each candidate: it refuses one the arguments do not fit, and otherwise adds up ConversionCost
 * over the by-value arguments and counts the parameters left to their defaults. The cheapest
 * candidate wins, and a tie for cheapest makes the call ambiguous. How far one class is from
 * another is asked of the caller's ClassDistance, so this code keeps no state.
 */
#include "overload.h"

#include "declaration.h"

namespace hostemu {
namespace {

using detail::TypeName;

bool CanBeNil(Kind kind) {
  return kind == Kind::String || kind == Kind::MemoryBlock || kind == Kind::FolderItem || kind == Kind::Object;
}

// Counts up to the last parameter without a default, so a default in front of a required parameter
// cannot be left out: (a, b = 1, c) needs 3.
size_t RequiredCount(const Signature &s) {
  size_t required = 0;
  for (size_t i = 0; i < s.params.size(); ++i) {
    if (!s.params[i].defaultText) required = i + 1;
  }
  return required;
}

std::string Plural(size_t n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

std::string ArgumentCountText(const Signature &s) {
  size_t required = RequiredCount(s);
  if (required == s.params.size()) return Plural(required, "argument");
  return std::to_string(required) + " to " + Plural(s.params.size(), "argument");
}

bool SameType(const Type &a, const Type &b) {
  return a.kind == b.kind && (a.kind != Kind::Object || detail::SameName(a.className, b.className));
}

}  // namespace

// A negative cost means no conversion. Nil costs 2 for a String but 1 for an object, so nil given
// to f(String) and f(FolderItem) picks the latter.
int ConversionCost(const Type &from, const Type &to, const ClassDistance &distance) {
  if (SameType(from, to)) return 0;
  if (from.kind == Kind::Nil) {
    if (to.kind == Kind::String) return 2;
    return CanBeNil(to.kind) ? 1 : -1;
  }
  if (from.kind == Kind::Integer && to.kind == Kind::Int64) return 1;
  if (from.kind == Kind::Int64 && to.kind == Kind::Integer) return 2;
  if (from.kind == Kind::Object && to.kind == Kind::Object) return distance(from.className, to.className);
  return -1;
}

std::optional<CallCost> CostOfCall(const Signature &signature, const std::vector<ArgumentType> &args,
                                   const ClassDistance &distance, std::string *why) {
  if (args.size() < RequiredCount(signature) || args.size() > signature.params.size()) {
    *why = signature.name + " takes " + ArgumentCountText(signature) + ", not " + std::to_string(args.size());
    return std::nullopt;
  }
  CallCost cost;
  cost.defaults = static_cast<int>(signature.params.size() - args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    const Param &p = signature.params[i];
    const ArgumentType &arg = args[i];
    std::string position = "argument " + std::to_string(i + 1) + " (" + p.name + ") of " + signature.name;
    if (p.byRef) {
      // ByRef allows no conversion: an Integer variable does not fit an Int64 parameter, though by
      // value it would cost 1.
      bool fits = SameType(arg.type, p.type) || (arg.type.kind == Kind::Nil && CanBeNil(p.type.kind));
      if (!arg.isVariable || !fits) {
        *why = position + " is ByRef and needs a variable of type " + TypeName(p.type);
        return std::nullopt;
      }
      continue;
    }
    int conversion = ConversionCost(arg.type, p.type, distance);
    if (conversion < 0) {
      *why = position + " must be " + TypeName(p.type) + ", not " + TypeName(arg.type);
      return std::nullopt;
    }
    cost.conversions += conversion;
  }
  return cost;
}

OverloadChoice ChooseOverload(const std::vector<const Signature *> &candidates, const std::vector<ArgumentType> &args,
                              const ClassDistance &distance) {
  OverloadChoice choice;
  std::optional<CallCost> best;
  std::string why;
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::optional<CallCost> cost = CostOfCall(*candidates[i], args, distance, &why);
    if (!cost) continue;
    if (!best || *cost < *best) {
      best = cost;
      choice.index = static_cast<int>(i);
      // A cheaper candidate ends an earlier tie: conversion costs of 2, 2 and 1 leave the third
      // chosen and unambiguous.
      choice.ambiguous = false;
    } else if (*cost == *best) {
      choice.ambiguous = true;
    }
  }
  if (choice.ambiguous) choice.index = -1;
  // With several candidates, why would tell only of the last one refused, so it is passed on for a
  // lone candidate.
  if (candidates.size() == 1 && !best) choice.why = why;
  return choice;
}

}  // namespace hostemu
