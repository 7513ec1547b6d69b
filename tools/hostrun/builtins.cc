/*
 * Gathers the five tables of built-ins into one search by scope and name, and turns the short
 * declarations in those tables into full signatures. What a search hands out are pointers into the
 * tables, not copies.
 */
#include "builtins.h"

#include "builtin_tables.h"
#include "source.h"

namespace hostrun {

bool BuiltinContext::Raise(std::string className, std::string message) {
  auto e = std::make_shared<Exception>();
  e->className = std::move(className);
  e->message = std::move(message);
  raised = std::move(e);
  // The false lets a failing built-in end with return context.Raise(...).
  return false;
}

BuiltinSignature Declare(const char *name, std::initializer_list<ParamSpec> params, TypeKind result) {
  BuiltinSignature s;
  s.name = name;
  for (const ParamSpec &p : params) s.params.push_back({p.name, Type::Of(p.kind), p.optional});
  s.result = Type::Of(result);
  return s;
}

namespace {

template <class Visit>
void ForEachBuiltin(BuiltinScope scope, Visit visit) {
  for (const std::vector<Builtin> *table :
       {&TextBuiltins(), &NumberBuiltins(), &FileBuiltins(), &MemoryBuiltins(), &ProgramBuiltins()}) {
    for (const Builtin &b : *table) {
      if (b.scope == scope) visit(b);
    }
  }
}

}  // namespace

// Overloads are kept together for the caller to choose from: Hex gives its Integer, Int64 and
// UInt64 forms.
std::vector<const Builtin *> FindBuiltins(BuiltinScope scope, std::string_view name) {
  std::vector<const Builtin *> found;
  ForEachBuiltin(scope, [&](const Builtin &b) {
    if (SameName(b.signature.name, name)) found.push_back(&b);
  });
  return found;
}

std::vector<std::string> BuiltinNames(BuiltinScope scope) {
  std::vector<std::string> names;
  ForEachBuiltin(scope, [&](const Builtin &b) { names.push_back(b.signature.name); });
  return names;
}

// *scope is written just when the name is one of the two modules.
bool FindBuiltinModule(std::string_view name, BuiltinScope *scope) {
  if (SameName(name, "SpecialFolder")) {
    *scope = BuiltinScope::SpecialFolder;
    return true;
  }
  if (SameName(name, "Args")) {
    *scope = BuiltinScope::Args;
    return true;
  }
  return false;
}

}  // namespace hostrun
