#include "overloads.h"

#include <optional>

#include "overload.h"

namespace hostrun {
namespace {

std::optional<hostemu::Type> ToHostType(const Type &t) {
  switch (t.kind) {
    case TypeKind::None: return std::nullopt;
    case TypeKind::Nil: return hostemu::Type{hostemu::Kind::Nil, {}};
    case TypeKind::Integer: return hostemu::Type{hostemu::Kind::Integer, {}};
    case TypeKind::Int64: return hostemu::Type{hostemu::Kind::Int64, {}};
    case TypeKind::Boolean: return hostemu::Type{hostemu::Kind::Boolean, {}};
    case TypeKind::String: return hostemu::Type{hostemu::Kind::String, {}};
    case TypeKind::MemoryBlock: return hostemu::Type{hostemu::Kind::MemoryBlock, {}};
    case TypeKind::FolderItem: return hostemu::Type{hostemu::Kind::FolderItem, {}};
    case TypeKind::Object: return hostemu::Type{hostemu::Kind::Object, t.className};
  }
  return std::nullopt;
}

hostemu::ClassDistance DistanceIn(const Vocabulary &vocabulary) {
  return [&vocabulary](std::string_view derived, std::string_view base) { return vocabulary.Steps(derived, base); };
}

// "Open(String, Boolean)": how a call's argument types read in messages.
std::string DescribeArguments(std::string_view name, const std::vector<Argument> &args) {
  std::string text(name);
  text += "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += ", ";
    text += TypeName(args[i].type);
  }
  return text + ")";
}

}  // namespace

int ConversionCost(const Type &from, const Type &to, const Vocabulary &vocabulary) {
  if (from.kind == TypeKind::Nil && to.kind == TypeKind::String) return -1;
  std::optional<hostemu::Type> hostFrom = ToHostType(from), hostTo = ToHostType(to);
  if (!hostFrom || !hostTo) return -1;
  return hostemu::ConversionCost(*hostFrom, *hostTo, DistanceIn(vocabulary));
}

Resolution ResolveOverload(std::string_view name, const std::vector<const hostemu::Signature *> &candidates,
                           const std::vector<Argument> &args, const Vocabulary &vocabulary) {
  Resolution r;
  std::vector<hostemu::ArgumentType> types;
  for (const Argument &arg : args) {
    std::optional<hostemu::Type> t = ToHostType(arg.type);
    if (!t)
      return {-1, "no form of " + std::string(name) + " takes " + DescribeArguments(name, args).substr(name.size())};
    types.push_back({*t, arg.isVariable});
  }
  hostemu::OverloadChoice choice = hostemu::ChooseOverload(candidates, types, DistanceIn(vocabulary));
  if (choice.index >= 0) {
    r.index = choice.index;
  } else if (choice.ambiguous) {
    r.error = "the call " + DescribeArguments(name, args) + " is ambiguous";
  } else if (candidates.size() == 1) {
    r.error = choice.why;
  } else {
    r.error = "no form of " + std::string(name) + " takes " + DescribeArguments(name, args).substr(name.size());
  }
  return r;
}

}  // namespace hostrun
