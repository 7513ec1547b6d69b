#include "overloads.h"

namespace hostrun {

int ConversionCost(const Type &from, const Type &to, const Vocabulary &vocabulary) {
  if (from == to) return 0;
  if (from.kind == TypeKind::Nil) return IsReference(to) ? 0 : -1;
  if (from.kind == TypeKind::Integer && to.kind == TypeKind::Int64) return 1;
  if (from.kind == TypeKind::Int64 && to.kind == TypeKind::Integer) return 2;
  if (from.kind == TypeKind::Object && to.kind == TypeKind::Object) {
    return vocabulary.IsA(from.className, to.className) ? 1 : -1;
  }
  return -1;
}

namespace {

size_t RequiredCount(const hostemu::Signature &s) {
  size_t required = 0;
  for (size_t i = 0; i < s.params.size(); ++i) {
    if (!s.params[i].defaultText) required = i + 1;
  }
  return required;
}

std::string Plural(size_t n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

std::string ArgumentCountText(const hostemu::Signature &s) {
  size_t required = RequiredCount(s);
  if (required == s.params.size()) return Plural(required, "argument");
  return std::to_string(required) + " to " + Plural(s.params.size(), "argument");
}

// The cost of a call through one candidate, or -1 with the reason in *why.
int CallCost(const hostemu::Signature &s, const std::vector<Argument> &args, const Vocabulary &vocabulary,
             std::string *why) {
  if (args.size() < RequiredCount(s) || args.size() > s.params.size()) {
    *why = s.name + " takes " + ArgumentCountText(s) + ", not " + std::to_string(args.size());
    return -1;
  }
  int total = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const hostemu::Param &p = s.params[i];
    Type want = FromHost(p.type);
    std::string position = "argument " + std::to_string(i + 1) + " (" + p.name + ") of " + s.name;
    if (p.byRef) {
      if (!args[i].isVariable || !(args[i].type == want)) {
        *why = position + " is ByRef and needs a variable of type " + TypeName(want);
        return -1;
      }
      continue;
    }
    int cost = ConversionCost(args[i].type, want, vocabulary);
    if (cost < 0) {
      *why = position + " must be " + TypeName(want) + ", not " + TypeName(args[i].type);
      return -1;
    }
    total += cost;
  }
  return total;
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

Resolution ResolveOverload(std::string_view name, const std::vector<const hostemu::Signature *> &candidates,
                           const std::vector<Argument> &args, const Vocabulary &vocabulary) {
  Resolution r;
  int best = -1;
  std::vector<int> tied;
  std::string why;
  for (size_t i = 0; i < candidates.size(); ++i) {
    int cost = CallCost(*candidates[i], args, vocabulary, &why);
    if (cost < 0) continue;
    if (best < 0 || cost < best) {
      best = cost;
      tied = {static_cast<int>(i)};
    } else if (cost == best) {
      tied.push_back(static_cast<int>(i));
    }
  }
  if (tied.size() == 1) {
    r.index = tied.front();
  } else if (tied.size() > 1) {
    r.error = "the call " + DescribeArguments(name, args) + " is ambiguous";
  } else if (candidates.size() == 1) {
    r.error = why;
  } else {
    r.error = "no form of " + std::string(name) + " takes " + DescribeArguments(name, args).substr(name.size());
  }
  return r;
}

}  // namespace hostrun
