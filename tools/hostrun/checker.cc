#include "checker.h"

#include <limits>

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

// Where an expression begins: the leftmost token of its text.
Location Start(const Expr &e) {
  switch (e.kind) {
    case ExprKind::Member:
    case ExprKind::Call:
    case ExprKind::Binary:
    case ExprKind::IsA:
      return Start(*e.operands[0]);
    default:
      return e.where;
  }
}

// "; did you mean 'Exists'?", or nothing when no candidate is near.
std::string Suggestion(std::string_view name, const std::vector<std::string> &candidates) {
  std::string nearest = NearestName(name, candidates);
  return nearest.empty() ? "" : "; did you mean '" + nearest + "'?";
}

constexpr std::pair<std::string_view, TypeKind> kBuiltInTypes[] = {
    {"Integer", TypeKind::Integer}, {"Int64", TypeKind::Int64},
    {"Boolean", TypeKind::Boolean}, {"String", TypeKind::String},
    {"MemoryBlock", TypeKind::MemoryBlock}, {"FolderItem", TypeKind::FolderItem}};

// Every check returns false (or leaves a null) once it has reported an
// error; the statement it belongs to is then given up, and checking goes on
// with the next one.
class Checker {
 public:
  Checker(const Vocabulary &vocabulary, Diagnostics *errors) : vocabulary_(vocabulary), errors_(errors) {}

  void Run(ast::Program *program) {
    CheckBlock(&program->body);
    program->slotTypes = std::move(slotTypes_);
  }

 private:
  bool Fail(Location where, std::string message) {
    errors_->Add(where, std::move(message));
    return false;
  }

  // Variables. A name whose declaration failed stays in its scope without a
  // slot, so that its uses fail without repeating the error.
  static constexpr int kBroken = -2;

  int Lookup(std::string_view name) const {
    std::string key = LowerName(name);
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
      for (const Named &n : *scope) {
        if (n.key == key) return n.slot;
      }
    }
    return -1;
  }

  std::vector<std::string> VisibleNames() const {
    std::vector<std::string> names = BuiltinNames(BuiltinScope::Function);
    for (const auto &scope : scopes_) {
      for (const Named &n : scope) names.push_back(n.spelled);
    }
    return names;
  }

  int Declare(std::string_view name, Location where, const Type &type, ast::Block *block) {
    std::string key = LowerName(name);
    for (const Named &n : scopes_.back()) {
      if (n.key == key) {
        Fail(where, "'" + std::string(name) + "' is already declared");
        return -1;
      }
    }
    int slot = static_cast<int>(slotTypes_.size());
    slotTypes_.push_back(type);
    scopes_.back().push_back({key, std::string(name), slot});
    block->slots.push_back(slot);
    return slot;
  }

  void DeclareBroken(std::string_view name) { scopes_.back().push_back({LowerName(name), std::string(name), kBroken}); }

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
    switch (e.kind) {
      case ExprKind::Integer: {
        bool fits = e.number >= std::numeric_limits<int32_t>::min() && e.number <= std::numeric_limits<int32_t>::max();
        Resolve(&e, Op::Constant, Type::Of(fits ? TypeKind::Integer : TypeKind::Int64));
        e.constant = Value::Number(e.number);
        return true;
      }
      case ExprKind::Real:
        return Fail(e.where, "floating-point numbers are not part of the language yet");
      case ExprKind::String:
        Resolve(&e, Op::Constant, Type::Of(TypeKind::String));
        e.constant = Value::Text(e.text);
        return true;
      case ExprKind::Boolean:
        Resolve(&e, Op::Constant, Type::Of(TypeKind::Boolean));
        e.constant = Value::Number(e.number);
        return true;
      case ExprKind::Nil:
        Resolve(&e, Op::Constant, Type::Of(TypeKind::Nil));
        return true;
      case ExprKind::Name:
        return CheckName(&e);
      case ExprKind::Member:
        return CheckMember(&e, e.text, e.where, nullptr);
      case ExprKind::Call:
        return CheckCall(&e);
      case ExprKind::Unary:
        return CheckUnary(&e);
      case ExprKind::Binary:
        return CheckBinary(&e);
      case ExprKind::IsA:
        return CheckIsA(&e);
      case ExprKind::New:
        return CheckNew(&e);
    }
    return Fail(e.where, "unknown expression");
  }

  bool CheckName(Expr *e) {
    int slot = Lookup(e->text);
    if (slot == kBroken) return false;
    if (slot >= 0) {
      Resolve(e, Op::Variable, slotTypes_[slot]);
      e->slot = slot;
      return true;
    }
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
    if (callee.kind == ExprKind::Name) {
      std::string name = callee.text;
      Location where = callee.where;
      int slot = Lookup(name);
      if (slot == kBroken) return false;
      if (slot >= 0) return Fail(where, "'" + name + "' is a variable, not a function");
      std::vector<const Builtin *> functions = FindBuiltins(BuiltinScope::Function, name);
      if (functions.empty()) {
        return Fail(where, "unknown function '" + name + "'" +
                               Suggestion(name, BuiltinNames(BuiltinScope::Function)));
      }
      return CallBuiltin(e, functions, name, where, nullptr, std::move(args));
    }
    return Fail(e->where, "this cannot be called");
  }

  // The arguments of a call, checked one by one.
  bool CheckArguments(std::vector<ExprPtr> *args, std::vector<Argument> *described) {
    for (ExprPtr &arg : *args) {
      if (!CheckValue(&arg)) return false;
      described->push_back({arg->type, arg->op == Op::Variable});
    }
    return true;
  }

  // The receiver (when given) and the arguments of a resolved call become
  // its operands, converted to the parameters' types.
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

  bool CallBuiltin(Expr *e, const std::vector<const Builtin *> &candidates, std::string_view name, Location where,
                   ExprPtr receiver, std::vector<ExprPtr> args) {
    std::vector<Argument> described;
    if (!CheckArguments(&args, &described)) return false;
    std::vector<const hostemu::Signature *> signatures;
    for (const Builtin *b : candidates) signatures.push_back(&b->signature);
    Resolution r = ResolveOverload(name, signatures, described, vocabulary_);
    if (r.index < 0) return Fail(where, r.error);
    const Builtin *chosen = candidates[r.index];
    Resolve(e, Op::CallBuiltin, FromHost(chosen->signature.result));
    e->where = where;
    e->builtin = chosen;
    BindArguments(e, chosen->signature, std::move(receiver), std::move(args));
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
    return BuiltinScope::Exception;
  }
  bool HasBuiltinMembers(const Type &t) const {
    return t.kind == TypeKind::FolderItem || t.kind == TypeKind::MemoryBlock ||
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
          return Fail(where, object->text + " has no member named '" + name + "'" +
                                 Suggestion(name, BuiltinNames(module)));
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
    if (negate ? !IsNumeric(type) : !IsNumeric(type) && type.kind != TypeKind::Boolean) {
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
    const bool strings = l.kind == TypeKind::String && r.kind == TypeKind::String;
    const bool booleans = l.kind == TypeKind::Boolean && r.kind == TypeKind::Boolean;
    const bool references = (IsReference(l) || l.kind == TypeKind::Nil) && (IsReference(r) || r.kind == TypeKind::Nil);
    const Type common = Type::Of(l.kind == TypeKind::Int64 || r.kind == TypeKind::Int64 ? TypeKind::Int64 : TypeKind::Integer);

    // Both operands brought to one type.
    auto on = [&](Op op, Type result, const Type &operands) {
      Coerce(&e->operands[0], operands);
      Coerce(&e->operands[1], operands);
      Resolve(e, op, std::move(result));
      e->operandType = operands;
      return true;
    };
    const Type boolean = Type::Of(TypeKind::Boolean);

    switch (e->binary) {
      case BinaryOp::Add:
        if (strings) return on(Op::Join, l, l);
        [[fallthrough]];
      case BinaryOp::Subtract:
      case BinaryOp::Multiply:
      case BinaryOp::Divide:
      case BinaryOp::IntegerDivide:
      case BinaryOp::Modulo:
        if (numbers) return on(Op::Arithmetic, common, common);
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
      case BinaryOp::Or: {
        Op op = e->binary == BinaryOp::And ? Op::And : Op::Or;
        if (booleans) return on(op, l, l);
        if (numbers) return on(op, common, common);
        break;
      }
      case BinaryOp::Power:
      case BinaryOp::Xor:
        return Fail(e->where, std::string("operator ") + OperatorText(e->binary) +
                                  " is not part of the language yet");
    }
    return Fail(e->where, std::string("operator ") + OperatorText(e->binary) + " cannot take " + TypeName(l) +
                              " and " + TypeName(r));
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
      case ast::StmtKind::Assign: CheckAssign(stmt); return;
      case ast::StmtKind::Call: CheckCallStatement(stmt); return;
      case ast::StmtKind::Print: CheckPrint(stmt); return;
      case ast::StmtKind::If: return CheckIf(stmt);
      case ast::StmtKind::While: return CheckWhile(stmt);
      case ast::StmtKind::For: return CheckFor(stmt, block);
      case ast::StmtKind::Exit: CheckExit(stmt); return;
      case ast::StmtKind::Try: return CheckTry(stmt);
    }
  }

  // A name is declared even when its initial value is wrong; one whose type
  // is unknown is declared broken.
  void CheckDim(ast::Stmt *stmt, ast::Block *block) {
    for (ast::Declaration &d : stmt->declarations) {
      std::optional<Type> type = ResolveType(d.type);
      if (!type) {
        DeclareBroken(d.name);
        continue;
      }
      if (d.init && !CheckValueAs(&d.init, *type, "the initial value of " + d.name)) d.init.reset();
      d.slot = Declare(d.name, d.where, *type, block);
    }
  }

  bool CheckAssign(ast::Stmt *stmt) {
    Expr &target = *stmt->target;
    Type type;
    if (target.kind == ExprKind::Name) {
      int slot = Lookup(target.text);
      if (slot == kBroken) return false;
      if (slot < 0) {
        return Fail(target.where, "unknown name '" + target.text + "'" + Suggestion(target.text, VisibleNames()));
      }
      Resolve(&target, Op::Variable, slotTypes_[slot]);
      target.slot = slot;
    } else if (target.kind == ExprKind::Member) {
      if (!CheckValue(&target.operands[0])) return false;
      const Type receiver = target.operands[0]->type;
      std::optional<PropertyRef> p = vocabulary_.FindProperty(receiver, target.text);
      if (!p) {
        return Fail(target.where, TypeName(receiver) + " has no property named '" + target.text + "'");
      }
      if (!p->info->setter) return Fail(target.where, "the property " + p->info->name + " is read-only");
      Resolve(&target, Op::GetProperty, FromHost(p->info->type));
      target.property = *p;
    } else if (target.kind == ExprKind::Call && target.operands[0]->kind == ExprKind::Member) {
      // m.Byte(i) = v: a built-in member that takes an assignment.
      if (!CheckValue(&stmt->target)) return false;
      if (stmt->target->op != Op::CallBuiltin || !stmt->target->builtin->assign) {
        return Fail(stmt->target->where, "this cannot be assigned");
      }
    } else {
      return Fail(target.where, "this cannot be assigned");
    }
    return CheckValueAs(&stmt->value, stmt->target->type, "the value");
  }

  bool CheckCallStatement(ast::Stmt *stmt) {
    if (!CheckExpr(&stmt->value)) return false;
    if (stmt->value->op != Op::CallMethod && stmt->value->op != Op::CallBuiltin) {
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

  void CheckWhile(ast::Stmt *stmt) {
    CheckCondition(&stmt->value, "While");
    loops_.push_back(ast::LoopKind::While);
    CheckBlock(&stmt->body);
    loops_.pop_back();
  }

  // For with "As" declares its counter for the loop alone.
  void CheckFor(ast::Stmt *stmt, ast::Block *block) {
    const Expr &counter = *stmt->target;
    Type type;
    bool counted = true;  // the counter's type is known and numeric
    if (stmt->counterType) {
      std::optional<Type> declared = ResolveType(*stmt->counterType);
      counted = declared && (IsNumeric(*declared) ||
                             Fail(stmt->counterType->where, "a loop counter must be Integer or Int64"));
      if (counted) type = *declared;
    } else {
      stmt->slot = Lookup(counter.text);
      if (stmt->slot == -1) {
        counted = Fail(counter.where, "unknown name '" + counter.text + "'" + Suggestion(counter.text, VisibleNames()));
      } else if (stmt->slot == kBroken) {
        counted = false;
      } else {
        type = slotTypes_[stmt->slot];
        counted = IsNumeric(type) ||
                  Fail(counter.where, "a loop counter must be Integer or Int64, not " + TypeName(type));
      }
    }
    if (counted && CheckValueAs(&stmt->value, type, "the start of the loop") &&
        CheckValueAs(&stmt->limit, type, "the end of the loop") &&
        (!stmt->step || CheckValueAs(&stmt->step, type, "the step of the loop")) && !stmt->step) {
      stmt->step = Make(Op::Constant, type, stmt->where);
      stmt->step->constant = Value::Number(1);
    }
    scopes_.emplace_back();
    if (stmt->counterType) {
      if (counted) {
        stmt->slot = Declare(counter.text, counter.where, type, block);
      } else {
        DeclareBroken(counter.text);
      }
    }
    loops_.push_back(ast::LoopKind::For);
    CheckStatements(&stmt->body);
    loops_.pop_back();
    scopes_.pop_back();
  }

  bool CheckExit(ast::Stmt *stmt) {
    for (ast::LoopKind loop : loops_) {
      if (loop == stmt->loop) return true;
    }
    return Fail(stmt->where, stmt->loop == ast::LoopKind::For ? "Exit For outside a For loop"
                                                              : "Exit While outside a While loop");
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
  }

  const Vocabulary &vocabulary_;
  Diagnostics *errors_;
  // A name in scope: as it is looked up, as it was declared, and its slot.
  struct Named {
    std::string key;
    std::string spelled;
    int slot;
  };
  std::vector<std::vector<Named>> scopes_;
  std::vector<Type> slotTypes_;
  std::vector<ast::LoopKind> loops_;
};

}  // namespace

void Check(ast::Program *program, const Vocabulary &vocabulary, Diagnostics *errors) {
  Checker(vocabulary, errors).Run(program);
}

}  // namespace hostrun
