#include "checker.h"

#include <limits>

#include "numbers.h"
#include "overloads.h"

namespace hostrun {
namespace {

using ast::BinaryOp;
using ast::Expr;
using ast::ExprKind;
using ast::ExprPtr;
using ast::Op;

const char *OperatorText(BinaryOp op) {
  switch (op) {
    case BinaryOp::Power: return "^";
    case BinaryOp::Multiply: return "*";
    case BinaryOp::Divide: return "/";
    case BinaryOp::IntegerDivide: return "\\";
    case BinaryOp::Modulo: return "Mod";
    case BinaryOp::Add: return "+";
    case BinaryOp::Subtract: return "-";
    case BinaryOp::Join: return "&";
    case BinaryOp::Equal: return "=";
    case BinaryOp::NotEqual: return "<>";
    case BinaryOp::Less: return "<";
    case BinaryOp::Greater: return ">";
    case BinaryOp::LessEqual: return "<=";
    case BinaryOp::GreaterEqual: return ">=";
    case BinaryOp::Is: return "Is";
    case BinaryOp::And: return "And";
    case BinaryOp::Or: return "Or";
    case BinaryOp::Xor: return "Xor";
  }
  return "?";
}

// Where an expression begins: the leftmost token of its text, as the parser
// found it (the checker's own nodes have no text: their place).
Location Start(const Expr &e) { return e.start.line ? e.start : e.where; }

// "; did you mean 'Exists'?", or nothing when no candidate is near.
std::string Suggestion(std::string_view name, const std::vector<std::string> &candidates) {
  std::string nearest = NearestName(name, candidates);
  return nearest.empty() ? "" : "; did you mean '" + nearest + "'?";
}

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

std::string Plural(size_t n, const char *word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Of a routine or built-in whose last parameters may be left out: "Mid
// takes 2 to 3 arguments, not 1", or the empty string when the count fits.
template <class Param, class Optional>
std::string CountMismatch(std::string_view name, const std::vector<Param> &params, size_t given, Optional optional) {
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

// Every check returns false (or leaves a null) once it has reported an
// error; the statement it belongs to is then given up, and checking goes on
// with the next one.
class Checker {
 public:
  Checker(const Vocabulary &vocabulary, Diagnostics *errors) : vocabulary_(vocabulary), errors_(errors) {}

  // The routines' declarations first, so that any statement may call any
  // of them; then the program's body, then each routine's (which see the
  // constants of the top level, not its variables).
  void Run(ast::Program *program) {
    program_ = program;
    for (ast::Routine &r : program->routines) DeclareRoutine(&r);
    scopes_.emplace_back();
    CheckStatements(&program->body);
    scopes_.pop_back();
    program->slotTypes = std::move(slotTypes_);
    for (ast::Routine &r : program->routines) CheckRoutine(&r);
  }

 private:
  bool Fail(Location where, std::string message) {
    errors_->Add(where, std::move(message));
    return false;
  }

  // Variables and constants. A name whose declaration failed stays in its
  // scope without a slot, so that its uses fail without repeating the error.
  static constexpr int kBroken = -2;
  static constexpr int kConstant = -3;

  // A name in scope: as it is looked up, as it was declared, its slot, and
  // a constant's value.
  struct Named {
    std::string key;
    std::string spelled;
    int slot;
    Type type;
    Value value;
  };

  const Named *Find(std::string_view name) const {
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

  // The slot of a variable, kBroken, kConstant, or -1 for none.
  int Lookup(std::string_view name) const {
    const Named *n = Find(name);
    return n ? n->slot : -1;
  }

  const ast::Routine *FindRoutine(std::string_view name, int *index) const {
    for (size_t i = 0; i < program_->routines.size(); ++i) {
      if (SameName(program_->routines[i].name, name)) {
        *index = static_cast<int>(i);
        return &program_->routines[i];
      }
    }
    return nullptr;
  }

  std::vector<std::string> VisibleNames() const {
    std::vector<std::string> names = BuiltinNames(BuiltinScope::Function);
    for (const auto &scope : scopes_) {
      for (const Named &n : scope) names.push_back(n.spelled);
    }
    for (const Named &n : constants_) names.push_back(n.spelled);
    for (const ast::Routine &r : program_->routines) names.push_back(r.name);
    return names;
  }

  bool Unique(std::string_view name, Location where) {
    std::string key = LowerName(name);
    for (const Named &n : scopes_.back()) {
      if (n.key == key) return Fail(where, "'" + std::string(name) + "' is already declared");
    }
    return true;
  }

  // A new variable of the innermost scope, whose value goes when block ends
  // (none: when the routine or the program does).
  int Declare(std::string_view name, Location where, const Type &type, ast::Block *block) {
    if (!Unique(name, where)) return -1;
    int slot = static_cast<int>(slotTypes_.size());
    slotTypes_.push_back(type);
    scopes_.back().push_back({LowerName(name), std::string(name), slot, {}, {}});
    if (block) block->slots.push_back(slot);
    return slot;
  }

  void DeclareBroken(std::string_view name) {
    scopes_.back().push_back({LowerName(name), std::string(name), kBroken, {}, {}});
  }

  // A slot for the checker's own use, under no name a program can write.
  int Hidden(const Type &type, ast::Block *block) {
    int slot = static_cast<int>(slotTypes_.size());
    slotTypes_.push_back(type);
    block->slots.push_back(slot);
    return slot;
  }

  std::optional<Type> ResolveType(const ast::TypeRef &ref) {
    for (const auto &[name, kind] : kBuiltInTypes) {
      if (SameName(name, ref.name)) return Type::Of(kind);
    }
    if (std::optional<std::string> cls = vocabulary_.ClassNamed(ref.name)) return Type::Class(*cls);
    std::vector<std::string> known = vocabulary_.ExceptionClassNames();
    for (const auto &entry : kBuiltInTypes) known.emplace_back(entry.first);
    Fail(ref.where, "unknown type '" + ref.name + "'" + Suggestion(ref.name, known));
    return std::nullopt;
  }

  std::optional<Type> ResolveType(const ast::TypeRef &ref, bool array) {
    std::optional<Type> t = ResolveType(ref);
    if (t && array) return Type::ArrayOf(*t);
    return t;
  }

  std::optional<std::string> ResolveExceptionClass(const ast::TypeRef &ref) {
    std::optional<Type> type = ResolveType(ref);
    if (!type) return std::nullopt;
    if (type->kind != TypeKind::Object || !vocabulary_.IsException(type->className)) {
      Fail(ref.where, "'" + ref.name + "' is not an exception class");
      return std::nullopt;
    }
    return type->className;
  }

  // Expressions. Each check works on the node in place and may replace it
  // (a conversion wraps what it converts).

  static void Resolve(Expr *e, Op op, Type type) {
    e->op = op;
    e->type = std::move(type);
  }

  static ExprPtr Make(Op op, Type type, Location where) {
    auto e = std::make_unique<Expr>();
    Resolve(e.get(), op, std::move(type));
    e->where = where;
    return e;
  }

  // Brings a checked expression to a type it converts to (checked by the caller).
  static void Coerce(ExprPtr *e, const Type &to) {
    if (IsNumeric((*e)->type) && IsNumeric(to) && (*e)->type.kind != to.kind) {
      ExprPtr convert = Make(Op::Convert, to, (*e)->where);
      convert->start = Start(**e);
      convert->operands.push_back(std::move(*e));
      *e = std::move(convert);
    }
  }

  bool CoerceChecked(ExprPtr *e, const Type &to, Location where, std::string_view what) {
    if (ConversionCost((*e)->type, to, vocabulary_) < 0) {
      return Fail(where, std::string(what) + " must be " + TypeName(to) + ", not " + TypeName((*e)->type));
    }
    Coerce(e, to);
    return true;
  }

  bool CheckValue(ExprPtr *e) {
    if (!CheckExpr(e)) return false;
    if ((*e)->type.kind == TypeKind::None) return Fail((*e)->where, "this call gives no value");
    return true;
  }

  bool CheckValueAs(ExprPtr *e, const Type &to, std::string_view what) {
    Location start = Start(**e);
    return CheckValue(e) && CoerceChecked(e, to, start, what);
  }

  bool CheckExpr(ExprPtr *slot) {
    Expr &e = **slot;
    if (e.op != Op::Unchecked) return true;  // made by the checker itself
    switch (e.kind) {
      case ExprKind::Integer: {
        bool fits = e.number >= std::numeric_limits<int32_t>::min() && e.number <= std::numeric_limits<int32_t>::max();
        Resolve(&e, Op::Constant, Type::Of(fits ? TypeKind::Integer : TypeKind::Int64));
        e.constant = Value::Number(e.number);
        return true;
      }
      case ExprKind::Real:
        Resolve(&e, Op::Constant, Type::Of(TypeKind::Double));
        e.constant = Value::Real(e.real);
        return true;
      case ExprKind::String:
        Resolve(&e, Op::Constant, Type::Of(TypeKind::String));
        e.constant = Value::Text(e.text);
        return true;
      case ExprKind::Boolean:
        Resolve(&e, Op::Constant, Type::Of(TypeKind::Boolean));
        e.constant = Value::Number(e.number);
        return true;
      case ExprKind::Nil: Resolve(&e, Op::Constant, Type::Of(TypeKind::Nil)); return true;
      case ExprKind::Name: return CheckName(&e);
      case ExprKind::Member: return CheckMember(&e, e.text, e.where, nullptr);
      case ExprKind::Call: return CheckCall(&e);
      case ExprKind::Unary: return CheckUnary(&e);
      case ExprKind::Binary: return CheckBinary(&e);
      case ExprKind::IsA: return CheckIsA(&e);
      case ExprKind::New: return CheckNew(&e);
    }
    return Fail(e.where, "unknown expression");
  }

  bool CheckName(Expr *e) {
    const Named *named = Find(e->text);
    if (named && named->slot == kBroken) return false;
    if (named && named->slot == kConstant) {
      Resolve(e, Op::Constant, named->type);
      e->constant = named->value;
      return true;
    }
    if (named) {
      Resolve(e, Op::Variable, slotTypes_[named->slot]);
      e->slot = named->slot;
      return true;
    }
    int index;
    if (FindRoutine(e->text, &index)) return CallRoutine(e, index, e->where, {});
    std::vector<const Builtin *> functions = FindBuiltins(BuiltinScope::Function, e->text);
    if (!functions.empty()) return CallBuiltin(e, functions, e->text, e->where, nullptr, {});
    return Fail(e->where, "unknown name '" + e->text + "'" + Suggestion(e->text, VisibleNames()));
  }

  bool CheckCall(Expr *e) {
    Expr &callee = *e->operands[0];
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
    if (SameName(name, "Array") && !args.empty()) return MakeArray(e, where, std::move(args));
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

  // Array(a, b, ...): of the first value's type (of the widest number, for
  // numbers), which the others must convert to.
  bool MakeArray(Expr *e, Location where, std::vector<ExprPtr> args) {
    std::vector<Argument> described;
    if (!CheckArguments(&args, &described)) return false;
    Type element = described[0].type;
    for (const Argument &a : described) {
      if (IsNumeric(element) && IsNumeric(a.type)) element = CommonNumeric(element, a.type);
    }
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

  // array(index): e holds the array and the index.
  bool CheckIndex(Expr *e) {
    if (!CheckValue(&e->operands[0]) || !CheckValueAs(&e->operands[1], Type::Of(TypeKind::Int64), "an index")) {
      return false;
    }
    Resolve(e, Op::Index, *e->operands[0]->type.element);
    return true;
  }

  // The members of arrays: Ubound, Count, LastIndex, Append, Add, Insert,
  // Remove, IndexOf. e holds the checked array.
  bool ArrayCall(Expr *e, std::string_view name, Location where, std::vector<ExprPtr> args) {
    if (!CheckValue(&e->operands[0])) return false;
    const Type array = e->operands[0]->type;
    if (array.kind != TypeKind::Array) return Fail(where, "Ubound needs an array, not " + TypeName(array));
    const Type element = *array.element;
    const Type index = Type::Of(TypeKind::Int64);
    struct Form {
      std::string_view name;
      ast::ArrayMember member;
      std::vector<Type> params;
      Type result;
    };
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

  // A call of one of the program's routines. Arguments left out take their
  // defaults when the routine runs; a ByRef parameter takes a variable of
  // exactly its type, which gets the parameter's last value back.
  bool CallRoutine(Expr *e, int index, Location where, std::vector<ExprPtr> args) {
    const ast::Routine &r = program_->routines[static_cast<size_t>(index)];
    std::vector<Argument> described;
    if (!CheckArguments(&args, &described)) return false;
    std::string mismatch =
        CountMismatch(r.name, r.params, args.size(), [](const ast::Parameter &p) { return p.optional; });
    if (!mismatch.empty()) return Fail(where, mismatch);
    e->operands.clear();
    e->byRefSlots.clear();
    for (size_t i = 0; i < args.size(); ++i) {
      const ast::Parameter &p = r.params[i];
      const Type &want = p.resolvedType;
      std::string position = "argument " + std::to_string(i + 1) + " (" + p.name + ") of " + r.name;
      if (p.byRef && (args[i]->op != Op::Variable || !(args[i]->type == want))) {
        return Fail(Start(*args[i]), position + " is ByRef and needs a variable of type " + TypeName(want));
      }
      e->byRefSlots.push_back(p.byRef ? args[i]->slot : -1);
      if (!CoerceChecked(&args[i], want, Start(*args[i]), position)) return false;
      e->operands.push_back(std::move(args[i]));
    }
    Resolve(e, Op::CallRoutine, r.resultType);
    e->routine = index;
    e->where = where;
    return true;
  }

  // The arguments of a call, checked one by one.
  bool CheckArguments(std::vector<ExprPtr> *args, std::vector<Argument> *described) {
    for (ExprPtr &arg : *args) {
      if (!CheckValue(&arg)) return false;
      described->push_back({arg->type, arg->op == Op::Variable});
    }
    return true;
  }

  // The receiver (when given) and the arguments of a resolved plugin call
  // become its operands, converted to the parameters' types.
  static void BindArguments(Expr *call, const hostemu::Signature &s, ExprPtr receiver, std::vector<ExprPtr> args) {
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

  // The cost of calling a built-in with arguments of these types, or -1
  // with the reason in *why; optional parameters may be left out at the end.
  int BuiltinCost(const BuiltinSignature &s, const std::vector<Argument> &args, std::string *why) const {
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

  // The built-in whose parameters take the arguments at the lowest cost.
  bool CallBuiltin(Expr *e, const std::vector<const Builtin *> &candidates, std::string_view name, Location where,
                   ExprPtr receiver, std::vector<ExprPtr> args) {
    std::vector<Argument> described;
    if (!CheckArguments(&args, &described)) return false;
    const Builtin *chosen = nullptr;
    int best = -1;
    bool tied = false;
    std::string why;
    for (const Builtin *b : candidates) {
      int cost = BuiltinCost(b->signature, described, &why);
      if (cost < 0) continue;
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
      return Fail(where, candidates.size() == 1 ? why
                                                : "no form of " + std::string(name) + " takes " +
                                                      DescribeCall(name, described).substr(name.size()));
    }
    Resolve(e, Op::CallBuiltin, chosen->signature.result);
    e->where = where;
    e->builtin = chosen;
    e->operands.clear();
    if (receiver) e->operands.push_back(std::move(receiver));
    for (size_t i = 0; i < args.size(); ++i) {
      Coerce(&args[i], chosen->signature.params[i].type);
      e->operands.push_back(std::move(args[i]));
    }
    return true;
  }

  bool CallMethod(Expr *e, const std::vector<MethodRef> &candidates, std::string_view name, Location where,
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

  static BuiltinScope ScopeOf(const Type &t) {
    if (t.kind == TypeKind::FolderItem) return BuiltinScope::FolderItem;
    if (t.kind == TypeKind::MemoryBlock) return BuiltinScope::MemoryBlock;
    if (t.kind == TypeKind::Ptr) return BuiltinScope::Ptr;
    return BuiltinScope::Exception;
  }
  bool HasBuiltinMembers(const Type &t) const {
    return t.kind == TypeKind::FolderItem || t.kind == TypeKind::MemoryBlock || t.kind == TypeKind::Ptr ||
           (t.kind == TypeKind::Object && vocabulary_.IsException(t.className));
  }

  // object.name, or object.name(args) when args is given; e holds the
  // object as its first operand. The object may also name a class (shared
  // methods) or SpecialFolder and Args.
  bool CheckMember(Expr *e, const std::string &name, Location where, std::vector<ExprPtr> *args) {
    std::vector<ExprPtr> given;
    if (args) given = std::move(*args);
    ExprPtr object = std::move(e->operands[0]);
    e->operands.clear();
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

  bool CheckNew(Expr *e) {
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
    if (type->kind != TypeKind::Object || !vocabulary_.CanInstantiate(type->className)) {
      return Fail(e->typeName.where, "New cannot make a " + TypeName(*type));
    }
    if (!e->operands.empty()) return Fail(e->where, "the constructor of " + type->className + " takes no arguments");
    Resolve(e, Op::NewObject, *type);
    e->className = type->className;
    return true;
  }

  bool CheckUnary(Expr *e) {
    if (!CheckValue(&e->operands[0])) return false;
    const Type type = e->operands[0]->type;
    const bool negate = e->unary == ast::UnaryOp::Negate;
    if (negate ? !IsNumeric(type) : !IsInteger(type) && type.kind != TypeKind::Boolean) {
      return Fail(e->where, std::string(negate ? "-" : "Not") + " cannot take " + TypeName(type));
    }
    Resolve(e, negate ? Op::Negate : Op::Not, type);
    return true;
  }

  bool CheckBinary(Expr *e) {
    if (!CheckValue(&e->operands[0]) || !CheckValue(&e->operands[1])) return false;
    const Type l = e->operands[0]->type;
    const Type r = e->operands[1]->type;
    const bool numbers = IsNumeric(l) && IsNumeric(r);
    const bool integers = IsInteger(l) && IsInteger(r);
    const bool strings = l.kind == TypeKind::String && r.kind == TypeKind::String;
    const bool booleans = l.kind == TypeKind::Boolean && r.kind == TypeKind::Boolean;
    const bool references = (IsReference(l) || l.kind == TypeKind::Nil) && (IsReference(r) || r.kind == TypeKind::Nil);
    const Type common = numbers ? CommonNumeric(l, r) : Type();
    const Type boolean = Type::Of(TypeKind::Boolean);
    const Type real = Type::Of(TypeKind::Double);

    // Both operands brought to one type.
    auto on = [&](Op op, Type result, const Type &operands) {
      Coerce(&e->operands[0], operands);
      Coerce(&e->operands[1], operands);
      Resolve(e, op, std::move(result));
      e->operandType = operands;
      return true;
    };

    // p + n, n + p and p - n: a Ptr moved by n bytes.
    const bool moves = (e->binary == BinaryOp::Add || e->binary == BinaryOp::Subtract) &&
                       ((l.kind == TypeKind::Ptr && IsInteger(r)) ||
                        (e->binary == BinaryOp::Add && IsInteger(l) && r.kind == TypeKind::Ptr));
    if (moves) {
      if (l.kind != TypeKind::Ptr) std::swap(e->operands[0], e->operands[1]);
      Coerce(&e->operands[1], Type::Of(TypeKind::Int64));
      Resolve(e, Op::MovePtr, Type::Of(TypeKind::Ptr));
      return true;
    }

    switch (e->binary) {
      case BinaryOp::Add:
        if (strings) return on(Op::Join, l, l);
        [[fallthrough]];
      case BinaryOp::Subtract:
      case BinaryOp::Multiply:
        if (numbers) return on(Op::Arithmetic, common, common);
        break;
      case BinaryOp::Divide:
      case BinaryOp::Power:
        if (numbers) return on(Op::Arithmetic, real, real);
        break;
      case BinaryOp::IntegerDivide:
      case BinaryOp::Modulo:
        if (integers) return on(Op::Arithmetic, common, common);
        break;
      case BinaryOp::Join:
        if (strings) return on(Op::Join, l, l);
        break;
      case BinaryOp::Equal:
      case BinaryOp::NotEqual:
        if (numbers) return on(Op::Compare, boolean, common);
        if (strings || booleans) return on(Op::Compare, boolean, l);
        if (references && Comparable(l, r)) return on(Op::Identity, boolean, l);
        break;
      case BinaryOp::Less:
      case BinaryOp::Greater:
      case BinaryOp::LessEqual:
      case BinaryOp::GreaterEqual:
        if (numbers) return on(Op::Compare, boolean, common);
        if (strings) return on(Op::Compare, boolean, l);
        break;
      case BinaryOp::Is:
        if (references && Comparable(l, r)) return on(Op::Identity, boolean, l);
        break;
      case BinaryOp::And:
      case BinaryOp::Or:
      case BinaryOp::Xor: {
        Op op = e->binary == BinaryOp::And ? Op::And : e->binary == BinaryOp::Or ? Op::Or : Op::Xor;
        if (booleans) return on(op, l, l);
        if (integers) return on(op, common, common);
        break;
      }
    }
    return Fail(e->where, std::string("operator ") + OperatorText(e->binary) + " cannot take " + TypeName(l) + " and " +
                              TypeName(r));
  }

  // Two references can be compared when one could hold the other.
  bool Comparable(const Type &a, const Type &b) const {
    return ConversionCost(a, b, vocabulary_) >= 0 || ConversionCost(b, a, vocabulary_) >= 0;
  }

  bool CheckIsA(Expr *e) {
    if (!CheckValue(&e->operands[0])) return false;
    std::optional<Type> type = ResolveType(e->typeName);
    if (!type) return false;
    const Type &object = e->operands[0]->type;
    if (object.kind != TypeKind::Object) return Fail(e->where, "IsA needs an object, not " + TypeName(object));
    if (type->kind != TypeKind::Object) return Fail(e->typeName.where, "IsA needs a class, not " + TypeName(*type));
    Resolve(e, Op::IsA, Type::Of(TypeKind::Boolean));
    e->className = type->className;
    return true;
  }

  bool CheckCondition(ExprPtr *e, std::string_view statement) {
    Location start = Start(**e);
    if (!CheckValue(e)) return false;
    if ((*e)->type.kind != TypeKind::Boolean) {
      return Fail(start, std::string(statement) + " needs a Boolean condition, not " + TypeName((*e)->type));
    }
    return true;
  }

  // Statements. A statement that fails is reported and its block goes on;
  // the blocks inside it are checked all the same.

  void CheckBlock(ast::Block *block) {
    scopes_.emplace_back();
    CheckStatements(block);
    scopes_.pop_back();
  }

  // The statements of a block whose scope the caller opened.
  void CheckStatements(ast::Block *block) {
    for (ast::StmtPtr &stmt : block->statements) CheckStatement(stmt.get(), block);
  }

  void CheckStatement(ast::Stmt *stmt, ast::Block *block) {
    switch (stmt->kind) {
      case ast::StmtKind::Dim: return CheckDim(stmt, block);
      case ast::StmtKind::Const: return CheckConst(stmt);
      case ast::StmtKind::Assign: CheckAssign(stmt); return;
      case ast::StmtKind::Call: CheckCallStatement(stmt); return;
      case ast::StmtKind::Print: CheckPrint(stmt); return;
      case ast::StmtKind::If: return CheckIf(stmt);
      case ast::StmtKind::While:
      case ast::StmtKind::Do: return CheckConditionLoop(stmt);
      case ast::StmtKind::For: return CheckFor(stmt, block);
      case ast::StmtKind::ForEach: return CheckForEach(stmt, block);
      case ast::StmtKind::Select: return CheckSelect(stmt, block);
      case ast::StmtKind::Exit:
      case ast::StmtKind::Continue: CheckExit(stmt); return;
      case ast::StmtKind::Try: return CheckTry(stmt);
      case ast::StmtKind::Raise: CheckRaise(stmt); return;
      case ast::StmtKind::Return: CheckReturn(stmt); return;
      case ast::StmtKind::Redim: CheckRedim(stmt); return;
      case ast::StmtKind::Quit:
        if (stmt->value) CheckValueAs(&stmt->value, Type::Of(TypeKind::Integer), "the exit status");
        return;
    }
  }

  // A name is declared even when its initial value is wrong; one whose type
  // is unknown is declared broken. Without a type, the name takes its
  // value's.
  void CheckDim(ast::Stmt *stmt, ast::Block *block) {
    for (ast::Declaration &d : stmt->declarations) {
      std::optional<Type> type;
      if (d.type) {
        type = ResolveType(*d.type, d.array);
        if (type && d.bound && !CheckValueAs(&d.bound, Type::Of(TypeKind::Int64), "the upper bound")) d.bound.reset();
        if (type && d.init && !CheckValueAs(&d.init, *type, "the initial value of " + d.name)) d.init.reset();
      } else if (CheckValue(&d.init)) {
        type = d.init->type;
        if (type->kind == TypeKind::Nil) {
          type.reset();
          Fail(Start(*d.init), "the type of " + d.name + " cannot be told from Nil; give it with As");
        }
      }
      if (!type) {
        DeclareBroken(d.name);
        continue;
      }
      d.slot = Declare(d.name, d.where, *type, block);
    }
  }

  // Const name [As T] = value: the value is a literal, a constant or one of
  // them negated, and it is known before the program runs.
  void CheckConst(ast::Stmt *stmt) {
    ast::Declaration &d = stmt->declarations.front();
    std::optional<Type> type = d.type ? ResolveType(*d.type) : std::optional<Type>();
    bool ok = (!d.type || type) && CheckValue(&d.init) &&
              (!type || CoerceChecked(&d.init, *type, Start(*d.init), "the value of " + d.name));
    std::optional<Value> value;
    if (ok) {
      value = Fold(*d.init);
      if (!value) ok = Fail(Start(*d.init), "the value of a Const must be a literal or another Const");
    }
    if (!ok) {
      DeclareBroken(d.name);
      return;
    }
    if (!Unique(d.name, d.where)) return;
    Named named{LowerName(d.name), d.name, kConstant, d.init->type, *value};
    if (scopes_.size() == 1 && !routine_) constants_.push_back(named);
    scopes_.back().push_back(std::move(named));
  }

  // The value of a constant expression, if it is one.
  static std::optional<Value> Fold(const Expr &e) {
    switch (e.op) {
      case Op::Constant: return e.constant;
      case Op::Convert: {
        std::optional<Value> v = Fold(*e.operands[0]);
        if (v) return ConvertNumber(*v, e.operands[0]->type, e.type);
        return std::nullopt;
      }
      case Op::Negate: {
        std::optional<Value> v = Fold(*e.operands[0]);
        if (!v) return std::nullopt;
        if (IsFloat(e.type)) return Value::Real(-v->real);
        return Value::Number(WrapInteger(static_cast<int64_t>(0 - static_cast<uint64_t>(v->number)), e.type));
      }
      default: return std::nullopt;
    }
  }

  // target = value, or target op= value: then the value is the target's
  // current value (an Op::Current) with the operator and the value given.
  bool CheckAssign(ast::Stmt *stmt) {
    Expr &target = *stmt->target;
    if (target.kind == ExprKind::Name) {
      const Named *named = Find(target.text);
      if (named && named->slot == kBroken) return false;
      if (named && named->slot == kConstant) return Fail(target.where, "'" + target.text + "' is a Const");
      if (!named) {
        return Fail(target.where, "unknown name '" + target.text + "'" + Suggestion(target.text, VisibleNames()));
      }
      Resolve(&target, Op::Variable, slotTypes_[named->slot]);
      target.slot = named->slot;
    } else if (target.kind == ExprKind::Member) {
      if (!CheckValue(&target.operands[0])) return false;
      const Type receiver = target.operands[0]->type;
      // e.Message = "...": a built-in member without arguments that takes an assignment.
      if (HasBuiltinMembers(receiver)) {
        std::vector<const Builtin *> members = FindBuiltins(ScopeOf(receiver), target.text);
        if (!members.empty() && members.front()->assign && members.front()->signature.params.empty()) {
          ExprPtr object = std::move(target.operands[0]);
          Location where = target.where;
          if (!CallBuiltin(&target, members, target.text, where, std::move(object), {})) return false;
          return CheckValueAs(&stmt->value, target.type, "the value");
        }
      }
      std::optional<PropertyRef> p = vocabulary_.FindProperty(receiver, target.text);
      if (!p) return Fail(target.where, TypeName(receiver) + " has no property named '" + target.text + "'");
      if (!p->info->setter) return Fail(target.where, "the property " + p->info->name + " is read-only");
      Resolve(&target, Op::GetProperty, FromHost(p->info->type));
      target.property = *p;
    } else if (target.kind == ExprKind::Call) {
      // a(i) = v, and m.Byte(i) = v: a built-in member that takes an assignment.
      if (!CheckValue(&stmt->target)) return false;
      const Expr &checked = *stmt->target;
      if (checked.op != Op::Index && (checked.op != Op::CallBuiltin || !checked.builtin->assign)) {
        return Fail(checked.where, "this cannot be assigned");
      }
    } else {
      return Fail(target.where, "this cannot be assigned");
    }
    const Type type = stmt->target->type;
    if (stmt->compound) {
      ExprPtr combined = std::make_unique<Expr>();
      combined->kind = ExprKind::Binary;
      combined->binary = *stmt->compound;
      combined->where = stmt->value->where;
      combined->operands.push_back(Make(Op::Current, type, stmt->target->where));
      combined->operands.push_back(std::move(stmt->value));
      stmt->value = std::move(combined);
    }
    return CheckValueAs(&stmt->value, type, "the value");
  }

  bool CheckCallStatement(ast::Stmt *stmt) {
    if (!CheckExpr(&stmt->value)) return false;
    const Op op = stmt->value->op;
    if (op != Op::CallMethod && op != Op::CallBuiltin && op != Op::CallRoutine && op != Op::ArrayMember) {
      return Fail(stmt->value->where, "this is a value, not a statement");
    }
    return true;
  }

  bool CheckPrint(ast::Stmt *stmt) {
    for (ExprPtr &item : stmt->items) {
      Location start = Start(*item);
      if (!CheckValue(&item)) return false;
      TypeKind k = item->type.kind;
      if (!IsNumeric(item->type) && k != TypeKind::Boolean && k != TypeKind::String) {
        return Fail(start, "Print cannot show a " + TypeName(item->type));
      }
    }
    return true;
  }

  void CheckIf(ast::Stmt *stmt) {
    for (ast::Branch &b : stmt->branches) {
      if (b.condition) CheckCondition(&b.condition, "If");
      CheckBlock(&b.body);
    }
  }

  // While c ... Wend, and Do [While|Until c] ... Loop [While|Until c].
  void CheckConditionLoop(ast::Stmt *stmt) {
    const bool isWhile = stmt->kind == ast::StmtKind::While;
    if (stmt->value) CheckCondition(&stmt->value, isWhile ? "While" : stmt->until ? "Until" : "While");
    loops_.push_back(isWhile ? ast::LoopKind::While : ast::LoopKind::Do);
    CheckBlock(&stmt->body);
    loops_.pop_back();
  }

  // For Each x [As T] In array: with As, x is the loop's own.
  void CheckForEach(ast::Stmt *stmt, ast::Block *block) {
    const Expr &counter = *stmt->target;
    bool ok = CheckValue(&stmt->value);
    if (ok && stmt->value->type.kind != TypeKind::Array) {
      ok = Fail(Start(*stmt->value), "For Each needs an array, not " + TypeName(stmt->value->type));
    }
    std::optional<Type> type;
    if (stmt->counterType) {
      type = ResolveType(*stmt->counterType);
    } else if (const Named *named = Find(counter.text); named && named->slot >= 0) {
      stmt->slot = named->slot;
      type = slotTypes_[named->slot];
    } else if (!named) {
      Fail(counter.where, "unknown name '" + counter.text + "'" + Suggestion(counter.text, VisibleNames()));
    }
    if (ok && type && ConversionCost(*stmt->value->type.element, *type, vocabulary_) < 0) {
      ok = Fail(counter.where, "the elements are " + TypeName(*stmt->value->type.element) + ", not " + TypeName(*type));
    }
    if (type) stmt->target->type = *type;
    CheckCountedBody(stmt, block, type && ok ? type : std::nullopt);
  }

  // Select Case: the selector goes in a slot of its own, and each test
  // becomes a Boolean expression on it.
  void CheckSelect(ast::Stmt *stmt, ast::Block *block) {
    if (!CheckValue(&stmt->value)) {
      for (ast::CaseClause &c : stmt->cases) CheckBlock(&c.body);
      return;
    }
    const Type type = stmt->value->type;
    stmt->slot = Hidden(type, block);
    auto selector = [&](Location where) {
      ExprPtr v = Make(Op::Variable, type, where);
      v->slot = stmt->slot;
      return v;
    };
    auto compare = [&](BinaryOp op, ExprPtr value) {
      ExprPtr b = std::make_unique<Expr>();
      b->kind = ExprKind::Binary;
      b->binary = op;
      b->where = value->where;
      b->operands.push_back(selector(value->where));
      b->operands.push_back(std::move(value));
      return b;
    };
    for (ast::CaseClause &c : stmt->cases) {
      for (ast::CaseTest &t : c.tests) {
        ExprPtr check;
        if (t.upper) {
          check = std::make_unique<Expr>();
          check->kind = ExprKind::Binary;
          check->binary = BinaryOp::And;
          check->where = t.value->where;
          check->operands.push_back(compare(BinaryOp::GreaterEqual, std::move(t.value)));
          check->operands.push_back(compare(BinaryOp::LessEqual, std::move(t.upper)));
        } else {
          check = compare(t.relation, std::move(t.value));
        }
        if (CheckValue(&check)) t.check = std::move(check);
      }
      CheckBlock(&c.body);
    }
  }

  // For with "As" declares its counter for the loop alone.
  void CheckFor(ast::Stmt *stmt, ast::Block *block) {
    const Expr &counter = *stmt->target;
    Type type;
    bool counted = true;  // the counter's type is known and numeric
    if (stmt->counterType) {
      std::optional<Type> declared = ResolveType(*stmt->counterType);
      counted = declared && (IsNumeric(*declared) || Fail(stmt->counterType->where, "a loop counter must be a number"));
      if (counted) type = *declared;
    } else {
      stmt->slot = Lookup(counter.text);
      if (stmt->slot == -1) {
        counted = Fail(counter.where, "unknown name '" + counter.text + "'" + Suggestion(counter.text, VisibleNames()));
      } else if (stmt->slot == kBroken) {
        counted = false;
      } else {
        type = slotTypes_[stmt->slot];
        counted = IsNumeric(type) || Fail(counter.where, "a loop counter must be a number, not " + TypeName(type));
      }
    }
    stmt->target->type = type;
    if (counted && CheckValueAs(&stmt->value, type, "the start of the loop") &&
        CheckValueAs(&stmt->limit, type, "the end of the loop") &&
        (!stmt->step || CheckValueAs(&stmt->step, type, "the step of the loop")) && !stmt->step) {
      stmt->step = Make(Op::Constant, type, stmt->where);
      stmt->step->constant = ConvertNumber(Value::Number(1), Type::Of(TypeKind::Integer), type);
    }
    CheckCountedBody(stmt, block, counted ? std::optional<Type>(type) : std::nullopt);
  }

  // The body of For and For Each, in a scope that holds the counter when
  // the loop declares it (of the type given; none: it is broken).
  void CheckCountedBody(ast::Stmt *stmt, ast::Block *block, const std::optional<Type> &type) {
    const Expr &counter = *stmt->target;
    scopes_.emplace_back();
    if (stmt->counterType) {
      if (type) {
        stmt->slot = Declare(counter.text, counter.where, *type, block);
      } else {
        DeclareBroken(counter.text);
      }
    }
    loops_.push_back(ast::LoopKind::For);
    CheckStatements(&stmt->body);
    loops_.pop_back();
    scopes_.pop_back();
  }

  // Exit and Continue name a loop that holds them (alone, the innermost);
  // Exit Sub and Exit Function, and Exit alone outside a loop, leave the
  // routine.
  bool CheckExit(ast::Stmt *stmt) {
    const bool exit = stmt->kind == ast::StmtKind::Exit;
    const char *word = exit ? "Exit" : "Continue";
    if (stmt->loop == ast::LoopKind::None && !loops_.empty()) stmt->loop = loops_.back();
    if (stmt->loop == ast::LoopKind::None || stmt->loop == ast::LoopKind::Routine) {
      if (!exit) return Fail(stmt->where, "Continue outside a loop");
      if (!routine_) return Fail(stmt->where, "Exit outside a loop, Sub or Function");
      stmt->loop = ast::LoopKind::Routine;
      return true;
    }
    for (ast::LoopKind loop : loops_) {
      if (loop == stmt->loop) return true;
    }
    static constexpr const char *kLoops[] = {"", "While", "Do", "For", ""};
    const char *loop = kLoops[static_cast<int>(stmt->loop)];
    return Fail(stmt->where, std::string(word) + " " + loop + " outside a " + loop + " loop");
  }

  // Raise e: an exception object.
  bool CheckRaise(ast::Stmt *stmt) {
    if (!CheckValue(&stmt->value)) return false;
    const Type &t = stmt->value->type;
    if (t.kind != TypeKind::Object || !vocabulary_.IsException(t.className)) {
      return Fail(Start(*stmt->value), "Raise needs an exception, not " + TypeName(t));
    }
    return true;
  }

  // Return [value]: a Function's result; alone, it leaves a Sub or ends the program.
  bool CheckReturn(ast::Stmt *stmt) {
    const bool function = routine_ && routine_->function;
    if (!stmt->value) {
      return !function ||
             Fail(stmt->where, "the Function " + routine_->name + " must return a " + TypeName(routine_->resultType));
    }
    if (!function) {
      return Fail(Start(*stmt->value), routine_ ? "the Sub " + routine_->name + " returns no value"
                                                : "the program returns no value (Quit ends it with a status)");
    }
    return CheckValueAs(&stmt->value, routine_->resultType, "the result of " + routine_->name);
  }

  // Redim a(upper).
  bool CheckRedim(ast::Stmt *stmt) {
    if (!CheckValue(&stmt->target)) return false;
    if (stmt->target->type.kind != TypeKind::Array) {
      return Fail(stmt->target->where, "Redim needs an array, not " + TypeName(stmt->target->type));
    }
    return CheckValueAs(&stmt->limit, Type::Of(TypeKind::Int64), "the upper bound");
  }

  void CheckTry(ast::Stmt *stmt) {
    CheckBlock(&stmt->body);
    for (ast::CatchClause &clause : stmt->catches) {
      clause.className = "RuntimeException";
      bool known = true;
      if (clause.type) {
        std::optional<std::string> cls = ResolveExceptionClass(*clause.type);
        known = cls.has_value();
        if (known) clause.className = *cls;
      }
      scopes_.emplace_back();
      if (!clause.name.empty()) {
        if (known) {
          clause.slot = Declare(clause.name, clause.where, Type::Class(clause.className), &clause.body);
        } else {
          DeclareBroken(clause.name);
        }
      }
      CheckStatements(&clause.body);
      scopes_.pop_back();
    }
    if (stmt->finally) CheckBlock(&*stmt->finally);
  }

  // Routines. A routine's declaration gives its parameters the first slots
  // of its frame.
  void DeclareRoutine(ast::Routine *r) {
    for (const ast::Routine &other : program_->routines) {
      if (&other == r) break;
      if (SameName(other.name, r->name)) {
        Fail(r->where, "'" + r->name + "' is already declared on line " + std::to_string(other.where.line));
      }
    }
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

  void CheckRoutine(ast::Routine *r) {
    routine_ = r;
    slotTypes_ = std::move(r->slotTypes);
    scopes_.emplace_back();
    for (ast::Parameter &p : r->params) {
      if (slotTypes_[p.slot].kind == TypeKind::None) {
        DeclareBroken(p.name);
        continue;
      }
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

  const Vocabulary &vocabulary_;
  Diagnostics *errors_;
  std::vector<std::vector<Named>> scopes_;
  std::vector<Named> constants_;  // the top level's, which the routines see too
  ast::Program *program_ = nullptr;
  const ast::Routine *routine_ = nullptr;  // the routine being checked
  std::vector<Type> slotTypes_;
  std::vector<ast::LoopKind> loops_;
};

}  // namespace

void Check(ast::Program *program, const Vocabulary &vocabulary, Diagnostics *errors) {
  Checker(vocabulary, errors).Run(program);
}

}  // namespace hostrun
