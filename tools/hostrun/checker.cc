/*
 * Runs the check of a whole program in three passes: the signatures of its routines, then the main
 * body, then the routines' bodies. Signatures come first so that a call can name a routine
 * declared further down. Names live in a stack of scopes, while the types of variables go to
 * slotTypes_, where a slot is an index; the list is handed to the program or to a routine once its
 * body is checked. The main body's scope is gone before routines are checked, so its variables
 * cannot be found from there.
 */
#include "checker.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "checker_internal.h"
#include "source.h"
#include "types.h"
#include "vocabulary.h"

namespace hostrun {
namespace check {
namespace {

// Searched before the plugin's classes, so a class with one of these names is not reached. Several
// spellings share a kind: Int32 is Integer, Byte is UInt8.
constexpr std::pair<std::string_view, TypeKind> kBuiltInTypes[] = {
    {"Integer", TypeKind::Integer}, {"Int32", TypeKind::Integer},
    {"Int64", TypeKind::Int64},     {"Int8", TypeKind::Int8},
    {"Int16", TypeKind::Int16},     {"UInt8", TypeKind::UInt8},
    {"Byte", TypeKind::UInt8},      {"UInt16", TypeKind::UInt16},
    {"UInt32", TypeKind::UInt32},   {"UInteger", TypeKind::UInt32},
    {"UInt64", TypeKind::UInt64},   {"Single", TypeKind::Single},
    {"Double", TypeKind::Double},   {"Boolean", TypeKind::Boolean},
    {"String", TypeKind::String},   {"MemoryBlock", TypeKind::MemoryBlock},
    {"Ptr", TypeKind::Ptr},         {"FolderItem", TypeKind::FolderItem}};

}  // namespace

std::string Suggestion(std::string_view name, const std::vector<std::string> &candidates) {
  std::string nearest = NearestName(name, candidates);
  return nearest.empty() ? "" : "; did you mean '" + nearest + "'?";
}

void Checker::Run(ast::Program *program) {
  program_ = program;
  for (ast::Routine &r : program->routines) DeclareRoutine(&r);
  scopes_.emplace_back();
  CheckStatements(&program->body);
  scopes_.pop_back();
  program->slotTypes = std::move(slotTypes_);
  for (ast::Routine &r : program->routines) CheckRoutine(&r);
}

// Inner scopes come first, so a local declaration hides an outer one; constants are the last
// resort.
const Checker::Named *Checker::Find(std::string_view name) const {
  std::string key = LowerName(name);
  for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
    for (const Named &n : *scope) {
      if (n.key == key) return &n;
    }
  }
  for (const Named &n : constants_) {
    if (n.key == key) return &n;
  }
  return nullptr;
}

const ast::Routine *Checker::FindRoutine(std::string_view name, int *index) const {
  for (size_t i = 0; i < program_->routines.size(); ++i) {
    if (SameName(program_->routines[i].name, name)) {
      *index = static_cast<int>(i);
      return &program_->routines[i];
    }
  }
  return nullptr;
}

std::vector<std::string> Checker::VisibleNames() const {
  std::vector<std::string> names = BuiltinNames(BuiltinScope::Function);
  for (const auto &scope : scopes_) {
    for (const Named &n : scope) names.push_back(n.spelled);
  }
  for (const Named &n : constants_) names.push_back(n.spelled);
  for (const ast::Routine &r : program_->routines) names.push_back(r.name);
  return names;
}

// Looks at the innermost scope alone, which lets a nested block reuse an outer name.
bool Checker::Unique(std::string_view name, Location where) {
  std::string key = LowerName(name);
  for (const Named &n : scopes_.back()) {
    if (n.key == key) return Fail(where, "'" + std::string(name) + "' is already declared");
  }
  return true;
}

// Slots are not reused: variables of the same name in two sibling blocks get two slots. A
// duplicate name gives -1 and takes no slot.
int Checker::Declare(std::string_view name, Location where, const Type &type, ast::Block *block) {
  if (!Unique(name, where)) return -1;
  int slot = static_cast<int>(slotTypes_.size());
  slotTypes_.push_back(type);
  scopes_.back().push_back({LowerName(name), std::string(name), slot, {}, {}});
  if (block) block->slots.push_back(slot);
  return slot;
}

// Enters a name whose declaration failed, so that a later use fails quietly instead of being
// reported as unknown.
void Checker::DeclareBroken(std::string_view name) {
  scopes_.back().push_back({LowerName(name), std::string(name), kBroken, {}, {}});
}

// A slot without a name, which no lookup by name can find.
int Checker::Hidden(const Type &type, ast::Block *block) {
  int slot = static_cast<int>(slotTypes_.size());
  slotTypes_.push_back(type);
  block->slots.push_back(slot);
  return slot;
}

std::optional<Type> Checker::ResolveType(const ast::TypeRef &ref) {
  for (const auto &[name, kind] : kBuiltInTypes) {
    if (SameName(name, ref.name)) return Type::Of(kind);
  }
  if (std::optional<std::string> cls = vocabulary_.ClassNamed(ref.name)) return Type::Class(*cls);
  std::vector<std::string> known = vocabulary_.ExceptionClassNames();
  for (const auto &entry : kBuiltInTypes) known.emplace_back(entry.first);
  Fail(ref.where, "unknown type '" + ref.name + "'" + Suggestion(ref.name, known));
  return std::nullopt;
}

std::optional<Type> Checker::ResolveType(const ast::TypeRef &ref, bool array) {
  std::optional<Type> t = ResolveType(ref);
  if (t && array) return Type::ArrayOf(*t);
  return t;
}

std::optional<std::string> Checker::ResolveExceptionClass(const ast::TypeRef &ref) {
  std::optional<Type> type = ResolveType(ref);
  if (!type) return std::nullopt;
  if (type->kind != TypeKind::Object || !vocabulary_.IsException(type->className)) {
    Fail(ref.where, "'" + ref.name + "' is not an exception class");
    return std::nullopt;
  }
  return type->className;
}

void Checker::DeclareRoutine(ast::Routine *r) {
  for (const ast::Routine &other : program_->routines) {
    // Stopping at the routine itself puts the error on the later of two declarations.
    if (&other == r) break;
    if (SameName(other.name, r->name)) {
      Fail(r->where, "'" + r->name + "' is already declared on line " + std::to_string(other.where.line));
    }
  }
  // Parameters are numbered from 0 in a fresh list: F(a, b) gets slots 0 and 1. An unresolved type
  // still takes a slot, as None, so positions hold.
  std::vector<Type> saved = std::move(slotTypes_);
  slotTypes_.clear();
  for (ast::Parameter &p : r->params) {
    std::optional<Type> type = ResolveType(p.type, p.array);
    p.slot = static_cast<int>(slotTypes_.size());
    p.resolvedType = type ? *type : Type::Of(TypeKind::None);
    slotTypes_.push_back(p.resolvedType);
  }
  if (r->result) {
    std::optional<Type> type = ResolveType(*r->result, r->resultArray);
    r->resultType = type ? *type : Type::Of(TypeKind::None);
  }
  r->slotTypes = std::move(slotTypes_);
  slotTypes_ = std::move(saved);
}

void Checker::CheckRoutine(ast::Routine *r) {
  routine_ = r;
  // Continues the list DeclareRoutine began, so with two parameters the first local gets slot 2.
  slotTypes_ = std::move(r->slotTypes);
  scopes_.emplace_back();
  for (ast::Parameter &p : r->params) {
    // None marks a parameter type already reported as unknown.
    if (slotTypes_[p.slot].kind == TypeKind::None) {
      DeclareBroken(p.name);
      continue;
    }
    // The default is checked before its parameter is in scope, so it can see the parameters to its
    // left but not itself.
    if (p.defaultValue) {
      CheckValueAs(&p.defaultValue, slotTypes_[p.slot], "the default of " + p.name);
    }
    if (Unique(p.name, p.where)) scopes_.back().push_back({LowerName(p.name), p.name, p.slot, {}, {}});
  }
  CheckBlock(&r->body);
  scopes_.pop_back();
  r->slotTypes = std::move(slotTypes_);
  slotTypes_.clear();
  routine_ = nullptr;
}

}  // namespace check

void Check(ast::Program *program, const Vocabulary &vocabulary, Diagnostics *errors) {
  check::Checker(vocabulary, errors).Run(program);
}

}  // namespace hostrun
