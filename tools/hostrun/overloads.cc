#include "overloads.h"

#include <optional>

#include "overload.h"

namespace hostrun {
namespace {

// A type as the host has it. The language's own numeric types have no host
// counterpart: a plugin member is chosen for them as for the host integer
// they are passed as (see ArgumentHostType).
std::optional<hostemu::Type> ToHostType(const Type &t) {
  switch (t.kind) {
    case TypeKind::Nil: return hostemu::Type{hostemu::Kind::Nil, {}};
    case TypeKind::Integer: return hostemu::Type{hostemu::Kind::Integer, {}};
    case TypeKind::Int64: return hostemu::Type{hostemu::Kind::Int64, {}};
    case TypeKind::Boolean: return hostemu::Type{hostemu::Kind::Boolean, {}};
    case TypeKind::String: return hostemu::Type{hostemu::Kind::String, {}};
    case TypeKind::MemoryBlock: return hostemu::Type{hostemu::Kind::MemoryBlock, {}};
    case TypeKind::FolderItem: return hostemu::Type{hostemu::Kind::FolderItem, {}};
    case TypeKind::Object: return hostemu::Type{hostemu::Kind::Object, t.className};
    default: return std::nullopt;
  }
}

// The host type an argument is chosen by: integers narrower than 32 bits as
// Integer, the unsigned 32- and 64-bit ones and floating point as Int64 (the
// host type that holds most of their values).
std::optional<hostemu::Type> ArgumentHostType(const Type &t) {
  switch (t.kind) {
    case TypeKind::Int8:
    case TypeKind::Int16:
    case TypeKind::UInt8:
    case TypeKind::UInt16: return hostemu::Type{hostemu::Kind::Integer, {}};
    case TypeKind::UInt32:
    case TypeKind::UInt64:
    case TypeKind::Single:
    case TypeKind::Double: return hostemu::Type{hostemu::Kind::Int64, {}};
    default: return ToHostType(t);
  }
}

// Between numeric types of which one is the language's own: an integer
// widening costs 1, 2 more for a change of sign and 1 more for going from
// 32 bits or fewer to 64 (so the type of the same sign and the nearest
// width wins); an integer that may not fit costs 5; Single to Double 1,
// Double to Single 2; integer to floating point 6, floating point to integer 7.
int NumericCost(const Type &from, const Type &to) {
  if (IsInteger(from) && IsInteger(to)) {
    const bool sameSign = IsUnsigned(from) == IsUnsigned(to);
    const bool fits = sameSign ? BitsOf(to) >= BitsOf(from) : IsUnsigned(from) && BitsOf(to) > BitsOf(from);
    if (!fits) return 5;
    return 1 + (sameSign ? 0 : 2) + (BitsOf(from) <= 32 && BitsOf(to) == 64 ? 1 : 0);
  }
  if (IsFloat(from) && IsFloat(to)) return to.kind == TypeKind::Double ? 1 : 2;
  return IsFloat(to) ? 6 : 7;
}

hostemu::ClassDistance DistanceIn(const Vocabulary &vocabulary) {
  return [&vocabulary](std::string_view derived, std::string_view base) { return vocabulary.Steps(derived, base); };
}

}  // namespace

std::string DescribeCall(std::string_view name, const std::vector<Argument> &args) {
  std::string text(name);
  text += "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += TypeName(args[i].type);
  }
  return text + ")";
}

int ConversionCost(const Type &from, const Type &to, const Vocabulary &vocabulary) {
  if (from.kind == TypeKind::Nil && to.kind == TypeKind::String) return -1;
  std::optional<hostemu::Type> hostFrom = ToHostType(from), hostTo = ToHostType(to);
  if (hostFrom && hostTo) return hostemu::ConversionCost(*hostFrom, *hostTo, DistanceIn(vocabulary));
  if (from == to) return 0;
  if (IsNumeric(from) && IsNumeric(to)) return NumericCost(from, to);
  if (to.kind == TypeKind::Ptr) return from.kind == TypeKind::Nil ? 0 : from.kind == TypeKind::MemoryBlock ? 1 : -1;
  return -1;
}

Resolution ResolveOverload(std::string_view name, const std::vector<const hostemu::Signature *> &candidates,
                           const std::vector<Argument> &args, const Vocabulary &vocabulary) {
  Resolution r;
  std::vector<hostemu::ArgumentType> types;
  for (const Argument &arg : args) {
    std::optional<hostemu::Type> t = ArgumentHostType(arg.type);
    if (!t) return {-1, "no form of " + std::string(name) + " takes " + DescribeCall(name, args).substr(name.size())};
    types.push_back({*t, arg.isVariable});
  }
  hostemu::OverloadChoice choice = hostemu::ChooseOverload(candidates, types, DistanceIn(vocabulary));
  if (choice.index >= 0) {
    r.index = choice.index;
  } else if (choice.ambiguous) {
    r.error = "the call " + DescribeCall(name, args) + " is ambiguous";
  } else if (candidates.size() == 1) {
    r.error = choice.why;
  } else {
    r.error = "no form of " + std::string(name) + " takes " + DescribeCall(name, args).substr(name.size());
  }
  return r;
}

}  // namespace hostrun
