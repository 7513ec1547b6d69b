// The checker's calls: of routines, built-ins and plugin methods (choosing
// among their overloads), of members and array members, and New.
#include "checker_internal.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "host.h"
#include "overloads.h"
#include "source.h"
#include "types.h"
#include "vocabulary.h"

namespace hostrun::check {

using ast::ExprKind;

namespace {

std::string Plural(size_t n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Of a routine or built-in whose last parameters may be left out: "Mid
// takes 2 to 3 arguments, not 1", or the empty string when the count fits.
template <class Param, class Optional>
std::string CountMismatch(std::string_view name, const std::vector<Param> &params, size_t given, Optional optional) {
  // The count runs up to the last parameter that must be given, so an optional one before it
  // counts too. Mid(s, start[, length]) requires 2 of 3; for Left, with nothing optional, the
  // message is "Left takes 2 arguments, not 1".
  size_t required = 0;
  for (size_t i = 0; i < params.size(); ++i) {
    if (!optional(params[i])) required = i + 1;
  }
  if (given >= required && given <= params.size()) return "";
  std::string counts = required == params.size()
                           ? Plural(required, "argument")
                           : std::to_string(required) + " to " + Plural(params.size(), "argument");
  return std::string(name) + " takes " + counts + ", not " + std::to_string(given);
}

}  // namespace

// The callee comes as operand 0 with the arguments behind it. A plain name is tried as an array
// variable, a routine of the program, Array or Ubound, and then a built-in function, so a variable
// or routine hides a built-in of the same name.
bool Checker::CheckCall(Expr *e) {
  Expr &callee = *e->operands[0];
  // Moving leaves null pointers behind in e->operands, which is why it is cleared before being
  // filled again. The callee itself stays in place until then.
  std::vector<ExprPtr> args(std::make_move_iterator(e->operands.begin() + 1),
                            std::make_move_iterator(e->operands.end()));
  if (callee.kind == ExprKind::Member) {
    ExprPtr object = std::move(callee.operands[0]);
    std::string name = callee.text;
    Location where = callee.where;
    e->operands.clear();
    e->operands.push_back(std::move(object));
    return CheckMember(e, name, where, &args);
  }
  if (callee.kind != ExprKind::Name) return Fail(e->where, "this cannot be called");
  std::string name = callee.text;
  Location where = callee.where;
  const Named *named = Find(name);
  if (named && named->slot == kBroken) return false;
  // a(i) is parsed like a call, so for an array variable it is rebuilt as an index, with the array
  // as operand 0 and the index as operand 1. A name may have no slot, hence the test before
  // slotTypes_ is read.
  if (named && named->slot >= 0 && slotTypes_[named->slot].kind == TypeKind::Array) {
    if (args.size() != 1) return Fail(where, "an array takes one index, not " + std::to_string(args.size()));
    e->operands.clear();  // callee goes: name and where are copies
    ExprPtr array = std::make_unique<Expr>();
    array->kind = ExprKind::Name;
    array->text = name;
    array->where = where;
    e->operands.push_back(std::move(array));
    e->operands.push_back(std::move(args[0]));
    return CheckIndex(e);
  }
  if (named) return Fail(where, "'" + name + "' is a variable, not a function");
  int index;
  if (FindRoutine(name, &index)) return CallRoutine(e, index, where, std::move(args));
  // MakeArray takes the type from the first argument, so Array() must not get there; it goes on to
  // the built-ins instead.
  if (SameName(name, "Array") && !args.empty()) return MakeArray(e, where, std::move(args));
  // Ubound(a) is turned into a.Ubound, with the array as operand 0.
  if (SameName(name, "Ubound") && args.size() == 1) {
    e->operands.clear();
    e->operands.push_back(std::move(args[0]));
    return ArrayCall(e, "Ubound", where, {});
  }
  std::vector<const Builtin *> functions = FindBuiltins(BuiltinScope::Function, name);
  if (functions.empty()) {
    return Fail(where, "unknown function '" + name + "'" + Suggestion(name, VisibleNames()));
  }
  return CallBuiltin(e, functions, name, where, nullptr, std::move(args));
}

// The element type starts as that of the first argument and widens only between numbers. Array(1,
// "x") stays with the type of 1 and leaves it to the coercion below to accept or refuse the second
// element.
bool Checker::MakeArray(Expr *e, Location where, std::vector<ExprPtr> args) {
  std::vector<Argument> described;
  if (!CheckArguments(&args, &described)) return false;
  Type element = described[0].type;
  for (const Argument &a : described) {
    if (IsNumeric(element) && IsNumeric(a.type)) element = CommonNumeric(element, a.type);
  }
  // The first element decides here: Array(Nil, x) is refused whatever x is.
  if (element.kind == TypeKind::Nil) return Fail(where, "the type of Array cannot be told from Nil");
  e->operands.clear();
  for (size_t i = 0; i < args.size(); ++i) {
    if (!CoerceChecked(&args[i], element, Start(*args[i]), "element " + std::to_string(i + 1) + " of Array")) {
      return false;
    }
    e->operands.push_back(std::move(args[i]));
  }
  Resolve(e, Op::NewArray, Type::ArrayOf(element));
  e->where = where;
  return true;
}

// Operand 0 has to be an array, as its element type is read without a test. Whether the index is
// in bounds is not looked at here.
bool Checker::CheckIndex(Expr *e) {
  if (!CheckValue(&e->operands[0]) || !CheckValueAs(&e->operands[1], Type::Of(TypeKind::Int64), "an index")) {
    return false;
  }
  Resolve(e, Op::Index, *e->operands[0]->type.element);
  return true;
}

bool Checker::ArrayCall(Expr *e, std::string_view name, Location where, std::vector<ExprPtr> args) {
  if (!CheckValue(&e->operands[0])) return false;
  const Type array = e->operands[0]->type;
  // CheckMember passes arrays alone, so a value of another type comes from the form Ubound(x),
  // which the message names.
  if (array.kind != TypeKind::Array) return Fail(where, "Ubound needs an array, not " + TypeName(array));
  const Type element = *array.element;
  const Type index = Type::Of(TypeKind::Int64);
  struct Form {
    std::string_view name;
    ast::ArrayMember member;
    std::vector<Type> params;
    Type result;
  };
  // Names with the same member are synonyms: LastIndex for Ubound, Add for Append, RemoveAt for
  // Remove. The table is built anew for a call because parameter types depend on the array.
  const Form forms[] = {
      {"Ubound", ast::ArrayMember::Ubound, {}, Type::Of(TypeKind::Integer)},
      {"LastIndex", ast::ArrayMember::Ubound, {}, Type::Of(TypeKind::Integer)},
      {"Count", ast::ArrayMember::Count, {}, Type::Of(TypeKind::Integer)},
      {"Append", ast::ArrayMember::Append, {element}, Type()},
      {"Add", ast::ArrayMember::Append, {element}, Type()},
      {"Insert", ast::ArrayMember::Insert, {index, element}, Type()},
      {"Remove", ast::ArrayMember::Remove, {index}, Type()},
      {"RemoveAt", ast::ArrayMember::Remove, {index}, Type()},
      {"IndexOf", ast::ArrayMember::IndexOf, {element}, Type::Of(TypeKind::Integer)},
  };
  for (const Form &form : forms) {
    if (!SameName(form.name, name)) continue;
    if (args.size() != form.params.size()) {
      return Fail(where, std::string(form.name) + " takes " + Plural(form.params.size(), "argument") + ", not " +
                             std::to_string(args.size()));
    }
    for (size_t i = 0; i < args.size(); ++i) {
      if (!CheckValueAs(&args[i], form.params[i],
                        "argument " + std::to_string(i + 1) + " of " + std::string(form.name))) {
        return false;
      }
      e->operands.push_back(std::move(args[i]));
    }
    Resolve(e, Op::ArrayMember, form.result);
    e->arrayMember = form.member;
    e->where = where;
    return true;
  }
  std::vector<std::string> known;
  for (const Form &form : forms) known.emplace_back(form.name);
  return Fail(where, "an array has no member named '" + std::string(name) + "'" + Suggestion(name, known));
}

// Routines have no overloads, so the arguments are measured against one signature. DeclareRoutine
// has already resolved its types, which lets a routine be called before its own body is checked.
bool Checker::CallRoutine(Expr *e, int index, Location where, std::vector<ExprPtr> args) {
  const ast::Routine &r = program_->routines[static_cast<size_t>(index)];
  std::vector<Argument> described;
  if (!CheckArguments(&args, &described)) return false;
  std::string mismatch =
      CountMismatch(r.name, r.params, args.size(), [](const ast::Parameter &p) { return p.optional; });
  if (!mismatch.empty()) return Fail(where, mismatch);
  e->operands.clear();
  e->byRefSlots.clear();
  // Optional parameters left out at the end get no operand, so e->operands can be shorter than
  // r.params.
  for (size_t i = 0; i < args.size(); ++i) {
    const ast::Parameter &p = r.params[i];
    const Type &want = p.resolvedType;
    std::string position = "argument " + std::to_string(i + 1) + " (" + p.name + ") of " + r.name;
    // ByRef needs the variable itself, so the type must match exactly: a converted value would no
    // longer be that variable. An Int8 variable is refused for a ByRef Integer.
    if (p.byRef && (args[i]->op != Op::Variable || !(args[i]->type == want))) {
      return Fail(Start(*args[i]), position + " is ByRef and needs a variable of type " + TypeName(want));
    }
    // One entry per argument, -1 for those passed by value. The slot is read before the coercion,
    // which may put another expression in args[i].
    e->byRefSlots.push_back(p.byRef ? args[i]->slot : -1);
    if (!CoerceChecked(&args[i], want, Start(*args[i]), position)) return false;
    e->operands.push_back(std::move(args[i]));
  }
  Resolve(e, Op::CallRoutine, r.resultType);
  e->routine = index;
  e->where = where;
  return true;
}

// Records the type of an argument and whether it is a plain variable, in the order of args, for
// the choice among overloads. The first failure ends the loop.
bool Checker::CheckArguments(std::vector<ExprPtr> *args, std::vector<Argument> *described) {
  for (ExprPtr &arg : *args) {
    if (!CheckValue(&arg)) return false;
    described->push_back({arg->type, arg->op == Op::Variable});
  }
  return true;
}

// Called once a signature has been chosen, so it does not test counts or conversions again. The
// receiver becomes operand 0 but has no entry in byRefSlots: with a receiver, byRefSlots[0]
// belongs to operands[1].
void Checker::BindArguments(Expr *call, const hostemu::Signature &s, ExprPtr receiver, std::vector<ExprPtr> args) {
  call->operands.clear();
  call->byRefSlots.clear();
  if (receiver) call->operands.push_back(std::move(receiver));
  for (size_t i = 0; i < args.size(); ++i) {
    const hostemu::Param &p = s.params[i];
    call->byRefSlots.push_back(p.byRef ? args[i]->slot : -1);
    Coerce(&args[i], FromHost(p.type));
    call->operands.push_back(std::move(args[i]));
  }
}

// Adds up the conversion costs of the arguments, a lower total being a closer match. -1 means the
// call does not fit, with the reason in *why; a candidate that fits leaves *why empty.
int Checker::BuiltinCost(const BuiltinSignature &s, const std::vector<Argument> &args, std::string *why) const {
  *why = CountMismatch(s.name, s.params, args.size(), [](const BuiltinParam &p) { return p.optional; });
  if (!why->empty()) return -1;
  int total = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    int cost = ConversionCost(args[i].type, s.params[i].type, vocabulary_);
    if (cost < 0) {
      *why = "argument " + std::to_string(i + 1) + " (" + s.params[i].name + ") of " + s.name + " must be " +
             TypeName(s.params[i].type) + ", not " + TypeName(args[i].type);
      return -1;
    }
    total += cost;
  }
  return total;
}

bool Checker::CallBuiltin(Expr *e, const std::vector<const Builtin *> &candidates, std::string_view name,
                          Location where, ExprPtr receiver, std::vector<ExprPtr> args) {
  std::vector<Argument> described;
  if (!CheckArguments(&args, &described)) return false;
  const Builtin *chosen = nullptr;
  int best = -1;
  bool tied = false;
  std::string why;
  for (const Builtin *b : candidates) {
    int cost = BuiltinCost(b->signature, described, &why);
    if (cost < 0) continue;
    // A cheaper candidate wipes out an earlier tie: costs 2, 2, 1 choose the third, while 2, 1, 1
    // are ambiguous.
    if (best < 0 || cost < best) {
      best = cost;
      chosen = b;
      tied = false;
    } else if (cost == best) {
      tied = true;
    }
  }
  if (tied) return Fail(where, "the call " + DescribeCall(name, described) + " is ambiguous");
  if (!chosen) {
    // With several candidates why speaks for the last one tried at most, so a general message is
    // given. The substr relies on DescribeCall's text starting with the name, which it cuts off.
    return Fail(where, candidates.size() == 1 ? why
                                              : "no form of " + std::string(name) + " takes " +
                                                    DescribeCall(name, described).substr(name.size()));
  }
  Resolve(e, Op::CallBuiltin, chosen->signature.result);
  e->where = where;
  e->builtin = chosen;
  e->operands.clear();
  // The receiver goes first because the functions find it in args[0]. Optional arguments left out
  // get no operand: Mid(s, 3) runs with two and sees by the count that there is no length.
  if (receiver) e->operands.push_back(std::move(receiver));
  for (size_t i = 0; i < args.size(); ++i) {
    Coerce(&args[i], chosen->signature.params[i].type);
    e->operands.push_back(std::move(args[i]));
  }
  return true;
}

// signatures runs parallel to candidates, so the index that comes back picks from both. receiver
// is null for a shared method.
bool Checker::CallMethod(Expr *e, const std::vector<MethodRef> &candidates, std::string_view name, Location where,
                         ExprPtr receiver, std::vector<ExprPtr> args) {
  std::vector<Argument> described;
  if (!CheckArguments(&args, &described)) return false;
  std::vector<const hostemu::Signature *> signatures;
  for (const MethodRef &m : candidates) signatures.push_back(&m.info->signature);
  Resolution r = ResolveOverload(name, signatures, described, vocabulary_);
  if (r.index < 0) return Fail(where, r.error);
  const MethodRef &chosen = candidates[r.index];
  Resolve(e, Op::CallMethod, FromHost(chosen.info->signature.result));
  e->where = where;
  e->method = chosen;
  BindArguments(e, chosen.info->signature, std::move(receiver), std::move(args));
  return true;
}

// Exception is the answer for any other type, so ask HasBuiltinMembers first.
BuiltinScope Checker::ScopeOf(const Type &t) {
  if (t.kind == TypeKind::FolderItem) return BuiltinScope::FolderItem;
  if (t.kind == TypeKind::MemoryBlock) return BuiltinScope::MemoryBlock;
  if (t.kind == TypeKind::Ptr) return BuiltinScope::Ptr;
  return BuiltinScope::Exception;
}

bool Checker::HasBuiltinMembers(const Type &t) const {
  return t.kind == TypeKind::FolderItem || t.kind == TypeKind::MemoryBlock || t.kind == TypeKind::Ptr ||
         (t.kind == TypeKind::Object && vocabulary_.IsException(t.className));
}

// CheckCall passes its argument list, perhaps empty; a null args stands for a member that was not
// called. Properties refuse even an empty list, while a method or built-in with null args is taken
// as a call without arguments. What stands before the dot is tried as a module, a class with
// shared methods, then a value.
bool Checker::CheckMember(Expr *e, const std::string &name, Location where, std::vector<ExprPtr> *args) {
  std::vector<ExprPtr> given;
  if (args) given = std::move(*args);
  ExprPtr object = std::move(e->operands[0]);
  e->operands.clear();
  // A declared name wins: the module and class readings are tried when Lookup finds nothing.
  if (object->kind == ExprKind::Name && Lookup(object->text) == -1) {
    BuiltinScope module;
    if (FindBuiltinModule(object->text, &module)) {
      std::vector<const Builtin *> members = FindBuiltins(module, name);
      if (members.empty()) {
        return Fail(where,
                    object->text + " has no member named '" + name + "'" + Suggestion(name, BuiltinNames(module)));
      }
      return CallBuiltin(e, members, name, where, nullptr, std::move(given));
    }
    if (std::optional<std::string> cls = vocabulary_.ClassNamed(object->text)) {
      std::vector<MethodRef> shared = vocabulary_.FindSharedMethods(*cls, name);
      if (shared.empty()) {
        return Fail(where, *cls + " has no shared method named '" + name + "'" +
                               Suggestion(name, vocabulary_.MemberNames(Type::Class(*cls), true)));
      }
      return CallMethod(e, shared, name, where, nullptr, std::move(given));
    }
  }
  if (!CheckValue(&object)) return false;
  const Type type = object->type;
  if (type.kind == TypeKind::Nil) return Fail(where, "Nil has no members");
  if (type.kind == TypeKind::Array) {
    e->operands.push_back(std::move(object));
    return ArrayCall(e, name, where, std::move(given));
  }
  std::vector<std::string> known = vocabulary_.MemberNames(type);
  // Built-in members come before the plugin's, so one hides a property or method of the same name.
  // Their names join known to be offered in the suggestion.
  if (HasBuiltinMembers(type)) {
    std::vector<const Builtin *> members = FindBuiltins(ScopeOf(type), name);
    if (!members.empty()) return CallBuiltin(e, members, name, where, std::move(object), std::move(given));
    for (std::string &n : BuiltinNames(ScopeOf(type))) known.push_back(std::move(n));
  }
  if (std::optional<PropertyRef> p = vocabulary_.FindProperty(type, name)) {
    if (args) return Fail(where, "the property " + p->info->name + " takes no arguments");
    Resolve(e, Op::GetProperty, FromHost(p->info->type));
    e->where = where;
    e->property = *p;
    e->operands.push_back(std::move(object));
    return true;
  }
  std::vector<MethodRef> methods = vocabulary_.FindMethods(type, name);
  if (methods.empty()) {
    return Fail(where, TypeName(type) + " has no member named '" + name + "'" + Suggestion(name, known));
  }
  return CallMethod(e, methods, name, where, std::move(object), std::move(given));
}

// New has three cases: a MemoryBlock, made by a built-in; an exception class that CanInstantiate
// denies, which takes an optional message and error number; and a class it allows, which takes no
// arguments.
bool Checker::CheckNew(Expr *e) {
  std::optional<Type> type = ResolveType(e->typeName);
  if (!type) return false;
  if (type->kind == TypeKind::MemoryBlock) {
    std::vector<ExprPtr> args = std::move(e->operands);
    return CallBuiltin(e, FindBuiltins(BuiltinScope::New, "MemoryBlock"), "MemoryBlock", e->where, nullptr,
                       std::move(args));
  }
  if (type->kind == TypeKind::Object && vocabulary_.IsException(type->className) &&
      !vocabulary_.CanInstantiate(type->className)) {
    // New IOException, New RuntimeException("message", 5).
    static const Type kParams[] = {Type::Of(TypeKind::String), Type::Of(TypeKind::Integer)};
    // The count is tested first because kParams has two entries to index.
    if (e->operands.size() > 2) {
      return Fail(e->where, "the constructor of " + type->className + " takes 0 to 2 arguments, not " +
                                std::to_string(e->operands.size()));
    }
    for (size_t i = 0; i < e->operands.size(); ++i) {
      if (!CheckValueAs(&e->operands[i], kParams[i], i == 0 ? "the message" : "the error number")) return false;
    }
    Resolve(e, Op::NewException, *type);
    e->className = type->className;
    return true;
  }
  // An exception class that can be instantiated passes the branch above and is made here as an
  // ordinary object.
  if (type->kind != TypeKind::Object || !vocabulary_.CanInstantiate(type->className)) {
    return Fail(e->typeName.where, "New cannot make a " + TypeName(*type));
  }
  if (!e->operands.empty()) return Fail(e->where, "the constructor of " + type->className + " takes no arguments");
  Resolve(e, Op::NewObject, *type);
  e->className = type->className;
  return true;
}

}  // namespace hostrun::check
