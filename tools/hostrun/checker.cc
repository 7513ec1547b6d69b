#include "checker.h"

#include <cctype>
#include <limits>

#include "overloads.h"

namespace hostrun {
namespace {

using ast::BinaryOp;
using ast::ExprKind;
using ir::ExprPtr;
using ir::Op;

std::string Lower(std::string_view name) {
  std::string s(name);
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char *OperatorText(BinaryOp op) {
  switch (op) {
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
  }
  return "?";
}

// Where an expression begins: the leftmost token of its text.
Location Start(const ast::Expr &e) {
  switch (e.kind) {
    case ExprKind::Member:
    case ExprKind::Call:
    case ExprKind::Binary:
    case ExprKind::IsA:
      return Start(*e.operand);
    default:
      return e.where;
  }
}

// Errors are reported once, at the first one; every checking function returns
// null or false after it, and callers return at once.
class Checker {
 public:
  Checker(const Vocabulary &vocabulary, Diagnostic *error) : vocabulary_(vocabulary), error_(error) {}

  std::optional<ir::Program> Run(const ast::Program &program) {
    ir::Program checked;
    if (!CheckBlock(program.body, &checked.body)) return std::nullopt;
    checked.slotTypes = std::move(slotTypes_);
    return checked;
  }

 private:
  bool Fail(Location where, std::string message) {
    if (!failed_) *error_ = {where, std::move(message)};
    failed_ = true;
    return false;
  }
  std::nullptr_t FailNull(Location where, std::string message) {
    Fail(where, std::move(message));
    return nullptr;
  }

  // Variables.

  int Lookup(std::string_view name) const {
    std::string key = Lower(name);
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
      for (const auto &[declared, slot] : *scope) {
        if (declared == key) return slot;
      }
    }
    return -1;
  }

  int Declare(std::string_view name, Location where, const Type &type, ir::Block *block) {
    std::string key = Lower(name);
    for (const auto &[declared, slot] : scopes_.back()) {
      if (declared == key) {
        Fail(where, "'" + std::string(name) + "' is already declared");
        return -1;
      }
    }
    int slot = static_cast<int>(slotTypes_.size());
    slotTypes_.push_back(type);
    scopes_.back().emplace_back(key, slot);
    block->slots.push_back(slot);
    return slot;
  }

  std::optional<Type> ResolveType(const ast::TypeRef &ref) {
    static const std::pair<std::string_view, TypeKind> kBuiltIn[] = {
        {"Integer", TypeKind::Integer}, {"Int64", TypeKind::Int64},
        {"Boolean", TypeKind::Boolean}, {"String", TypeKind::String},
        {"MemoryBlock", TypeKind::MemoryBlock}, {"FolderItem", TypeKind::FolderItem}};
    for (const auto &[name, kind] : kBuiltIn) {
      if (SameName(name, ref.name)) return Type::Of(kind);
    }
    if (std::optional<std::string> cls = vocabulary_.ClassNamed(ref.name)) return Type::Class(*cls);
    Fail(ref.where, "unknown type '" + ref.name + "'");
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

  // Expressions.

  ExprPtr Make(Op op, Type type, Location where) {
    auto e = std::make_unique<ir::Expr>();
    e->op = op;
    e->type = std::move(type);
    e->where = where;
    return e;
  }

  // Brings an expression to a type it converts to (checked by the caller).
  ExprPtr Coerce(ExprPtr e, const Type &to) {
    if (IsNumeric(e->type) && IsNumeric(to) && e->type.kind != to.kind) {
      Location where = e->where;
      ExprPtr convert = Make(Op::Convert, to, where);
      convert->operands.push_back(std::move(e));
      return convert;
    }
    return e;
  }

  ExprPtr CoerceChecked(ExprPtr e, const Type &to, Location where, std::string_view what) {
    if (!e) return nullptr;
    if (ConversionCost(e->type, to, vocabulary_) < 0) {
      return FailNull(where, std::string(what) + " must be " + TypeName(to) + ", not " + TypeName(e->type));
    }
    return Coerce(std::move(e), to);
  }

  ExprPtr CheckValue(const ast::Expr &e) {
    ExprPtr checked = CheckExpr(e);
    if (checked && checked->type.kind == TypeKind::None) {
      return FailNull(e.where, "this call gives no value");
    }
    return checked;
  }

  ExprPtr CheckExpr(const ast::Expr &e) {
    switch (e.kind) {
      case ExprKind::Integer: {
        bool fits = e.number >= std::numeric_limits<int32_t>::min() && e.number <= std::numeric_limits<int32_t>::max();
        ExprPtr c = Make(Op::Constant, Type::Of(fits ? TypeKind::Integer : TypeKind::Int64), e.where);
        c->constant = Value::Number(e.number);
        return c;
      }
      case ExprKind::String: {
        ExprPtr c = Make(Op::Constant, Type::Of(TypeKind::String), e.where);
        c->constant = Value::Text(e.text);
        return c;
      }
      case ExprKind::Boolean: {
        ExprPtr c = Make(Op::Constant, Type::Of(TypeKind::Boolean), e.where);
        c->constant = Value::Number(e.number);
        return c;
      }
      case ExprKind::Nil:
        return Make(Op::Constant, Type::Of(TypeKind::Nil), e.where);
      case ExprKind::Name:
        return CheckName(e);
      case ExprKind::Member:
        return CheckMember(*e.operand, e.text, e.where, nullptr);
      case ExprKind::Call:
        return CheckCall(e);
      case ExprKind::Unary:
        return CheckUnary(e);
      case ExprKind::Binary:
        return CheckBinary(e);
      case ExprKind::IsA:
        return CheckIsA(e);
      case ExprKind::New:
        return CheckNew(e);
    }
    return FailNull(e.where, "unknown expression");
  }

  ExprPtr CheckName(const ast::Expr &e) {
    int slot = Lookup(e.text);
    if (slot >= 0) {
      ExprPtr v = Make(Op::Variable, slotTypes_[slot], e.where);
      v->slot = slot;
      return v;
    }
    std::vector<const Builtin *> functions = FindBuiltins(BuiltinScope::Function, e.text);
    if (!functions.empty()) return CallBuiltin(functions, e.text, e.where, nullptr, {});
    return FailNull(e.where, "unknown name '" + e.text + "'");
  }

  ExprPtr CheckCall(const ast::Expr &e) {
    const ast::Expr &callee = *e.operand;
    if (callee.kind == ExprKind::Member) return CheckMember(*callee.operand, callee.text, callee.where, &e.args);
    if (callee.kind == ExprKind::Name) {
      if (Lookup(callee.text) >= 0) return FailNull(callee.where, "'" + callee.text + "' is a variable, not a function");
      std::vector<const Builtin *> functions = FindBuiltins(BuiltinScope::Function, callee.text);
      if (functions.empty()) return FailNull(callee.where, "unknown function '" + callee.text + "'");
      return CallBuiltin(functions, callee.text, callee.where, nullptr, e.args);
    }
    return FailNull(e.where, "this cannot be called");
  }

  // The arguments of a call, checked one by one.
  bool CheckArguments(const std::vector<ast::ExprPtr> &args, std::vector<ExprPtr> *checked,
                      std::vector<Argument> *described) {
    for (const ast::ExprPtr &arg : args) {
      ExprPtr a = CheckValue(*arg);
      if (!a) return false;
      described->push_back({a->type, a->op == Op::Variable});
      checked->push_back(std::move(a));
    }
    return true;
  }

  // Converts the arguments of a resolved call to its parameters' types.
  void BindArguments(const hostemu::Signature &s, std::vector<ExprPtr> args, ir::Expr *call) {
    for (size_t i = 0; i < args.size(); ++i) {
      const hostemu::Param &p = s.params[i];
      call->byRefSlots.push_back(p.byRef ? args[i]->slot : -1);
      call->operands.push_back(Coerce(std::move(args[i]), FromHost(p.type)));
    }
  }

  ExprPtr CallBuiltin(const std::vector<const Builtin *> &candidates, std::string_view name, Location where,
                      ExprPtr receiver, const std::vector<ast::ExprPtr> &astArgs) {
    std::vector<ExprPtr> args;
    std::vector<Argument> described;
    if (!CheckArguments(astArgs, &args, &described)) return nullptr;
    std::vector<const hostemu::Signature *> signatures;
    for (const Builtin *b : candidates) signatures.push_back(&b->signature);
    Resolution r = ResolveOverload(name, signatures, described, vocabulary_);
    if (r.index < 0) return FailNull(where, r.error);
    const Builtin *chosen = candidates[r.index];
    ExprPtr call = Make(Op::CallBuiltin, FromHost(chosen->signature.result), where);
    call->builtin = chosen;
    if (receiver) call->operands.push_back(std::move(receiver));
    BindArguments(chosen->signature, std::move(args), call.get());
    return call;
  }

  ExprPtr CallMethod(const std::vector<MethodRef> &candidates, std::string_view name, Location where,
                     ExprPtr receiver, const std::vector<ast::ExprPtr> &astArgs) {
    std::vector<ExprPtr> args;
    std::vector<Argument> described;
    if (!CheckArguments(astArgs, &args, &described)) return nullptr;
    std::vector<const hostemu::Signature *> signatures;
    for (const MethodRef &m : candidates) signatures.push_back(&m.info->signature);
    Resolution r = ResolveOverload(name, signatures, described, vocabulary_);
    if (r.index < 0) return FailNull(where, r.error);
    const MethodRef &chosen = candidates[r.index];
    ExprPtr call = Make(Op::CallMethod, FromHost(chosen.info->signature.result), where);
    call->method = chosen;
    if (receiver) call->operands.push_back(std::move(receiver));
    BindArguments(chosen.info->signature, std::move(args), call.get());
    return call;
  }

  BuiltinScope ScopeOf(const Type &t) const {
    if (t.kind == TypeKind::FolderItem) return BuiltinScope::FolderItem;
    if (t.kind == TypeKind::MemoryBlock) return BuiltinScope::MemoryBlock;
    return BuiltinScope::Exception;
  }
  bool HasBuiltinMembers(const Type &t) const {
    return t.kind == TypeKind::FolderItem || t.kind == TypeKind::MemoryBlock ||
           (t.kind == TypeKind::Object && vocabulary_.IsException(t.className));
  }

  // object.name, or object.name(args) when args is given. The object may
  // also name a class (shared methods) or SpecialFolder and Args.
  ExprPtr CheckMember(const ast::Expr &object, const std::string &name, Location where,
                      const std::vector<ast::ExprPtr> *args) {
    static const std::vector<ast::ExprPtr> kNoArgs;
    const std::vector<ast::ExprPtr> &given = args ? *args : kNoArgs;
    if (object.kind == ExprKind::Name && Lookup(object.text) < 0) {
      BuiltinScope module;
      if (FindBuiltinModule(object.text, &module)) {
        std::vector<const Builtin *> members = FindBuiltins(module, name);
        if (members.empty()) return FailNull(where, object.text + " has no member named '" + name + "'");
        return CallBuiltin(members, name, where, nullptr, given);
      }
      if (std::optional<std::string> cls = vocabulary_.ClassNamed(object.text)) {
        std::vector<MethodRef> shared = vocabulary_.FindSharedMethods(*cls, name);
        if (shared.empty()) return FailNull(where, *cls + " has no shared method named '" + name + "'");
        return CallMethod(shared, name, where, nullptr, given);
      }
    }
    ExprPtr receiver = CheckValue(object);
    if (!receiver) return nullptr;
    Type type = receiver->type;
    if (type.kind == TypeKind::Nil) return FailNull(where, "Nil has no members");
    if (HasBuiltinMembers(type)) {
      std::vector<const Builtin *> members = FindBuiltins(ScopeOf(type), name);
      if (!members.empty()) return CallBuiltin(members, name, where, std::move(receiver), given);
    }
    if (std::optional<PropertyRef> p = vocabulary_.FindProperty(type, name)) {
      if (args) return FailNull(where, "the property " + p->info->name + " takes no arguments");
      ExprPtr get = Make(Op::GetProperty, FromHost(p->info->type), where);
      get->property = *p;
      get->operands.push_back(std::move(receiver));
      return get;
    }
    std::vector<MethodRef> methods = vocabulary_.FindMethods(type, name);
    if (methods.empty()) return FailNull(where, TypeName(type) + " has no member named '" + name + "'");
    return CallMethod(methods, name, where, std::move(receiver), given);
  }

  ExprPtr CheckNew(const ast::Expr &e) {
    std::optional<Type> type = ResolveType(e.type);
    if (!type) return nullptr;
    if (type->kind == TypeKind::MemoryBlock) {
      return CallBuiltin(FindBuiltins(BuiltinScope::New, "MemoryBlock"), "MemoryBlock", e.where, nullptr, e.args);
    }
    if (type->kind != TypeKind::Object || !vocabulary_.CanInstantiate(type->className)) {
      return FailNull(e.type.where, "New cannot make a " + TypeName(*type));
    }
    if (!e.args.empty()) return FailNull(e.where, "the constructor of " + type->className + " takes no arguments");
    ExprPtr n = Make(Op::NewObject, *type, e.where);
    n->className = type->className;
    return n;
  }

  ExprPtr CheckUnary(const ast::Expr &e) {
    ExprPtr operand = CheckValue(*e.operand);
    if (!operand) return nullptr;
    Type type = operand->type;
    bool ok = e.unary == ast::UnaryOp::Negate ? IsNumeric(type) : IsNumeric(type) || type.kind == TypeKind::Boolean;
    if (!ok) {
      return FailNull(e.where, std::string(e.unary == ast::UnaryOp::Negate ? "-" : "Not") + " cannot take " +
                                   TypeName(type));
    }
    ExprPtr u = Make(e.unary == ast::UnaryOp::Negate ? Op::Negate : Op::Not, type, e.where);
    u->operands.push_back(std::move(operand));
    return u;
  }

  ExprPtr Pair(Op op, Type type, Location where, ExprPtr left, ExprPtr right) {
    ExprPtr b = Make(op, std::move(type), where);
    b->operands.push_back(std::move(left));
    b->operands.push_back(std::move(right));
    return b;
  }

  ExprPtr CheckBinary(const ast::Expr &e) {
    ExprPtr left = CheckValue(*e.operand);
    if (!left) return nullptr;
    ExprPtr right = CheckValue(*e.right);
    if (!right) return nullptr;
    const Type l = left->type;
    const Type r = right->type;
    const bool numbers = IsNumeric(l) && IsNumeric(r);
    const bool strings = l.kind == TypeKind::String && r.kind == TypeKind::String;
    const bool booleans = l.kind == TypeKind::Boolean && r.kind == TypeKind::Boolean;
    const bool references = (IsReference(l) || l.kind == TypeKind::Nil) && (IsReference(r) || r.kind == TypeKind::Nil);
    const Type common = Type::Of(l.kind == TypeKind::Int64 || r.kind == TypeKind::Int64 ? TypeKind::Int64 : TypeKind::Integer);

    auto numeric = [&](Op op, Type result) -> ExprPtr {
      ExprPtr b = Pair(op, std::move(result), e.where, Coerce(std::move(left), common), Coerce(std::move(right), common));
      b->binary = e.binary;
      b->operandType = common;
      return b;
    };
    auto compare = [&](Type operands) -> ExprPtr {
      ExprPtr b = Pair(Op::Compare, Type::Of(TypeKind::Boolean), e.where, Coerce(std::move(left), operands),
                       Coerce(std::move(right), operands));
      b->binary = e.binary;
      b->operandType = operands;
      return b;
    };
    auto identity = [&]() -> ExprPtr {
      ExprPtr b = Pair(Op::Identity, Type::Of(TypeKind::Boolean), e.where, std::move(left), std::move(right));
      b->binary = e.binary;
      return b;
    };

    switch (e.binary) {
      case BinaryOp::Add:
        if (strings) return Pair(Op::Join, Type::Of(TypeKind::String), e.where, std::move(left), std::move(right));
        [[fallthrough]];
      case BinaryOp::Subtract:
      case BinaryOp::Multiply:
      case BinaryOp::Divide:
      case BinaryOp::IntegerDivide:
      case BinaryOp::Modulo:
        if (numbers) return numeric(Op::Arithmetic, common);
        break;
      case BinaryOp::Join:
        if (strings) return Pair(Op::Join, Type::Of(TypeKind::String), e.where, std::move(left), std::move(right));
        break;
      case BinaryOp::Equal:
      case BinaryOp::NotEqual:
        if (numbers) return compare(common);
        if (strings || booleans) return compare(l);
        if (references && Comparable(l, r)) return identity();
        break;
      case BinaryOp::Less:
      case BinaryOp::Greater:
      case BinaryOp::LessEqual:
      case BinaryOp::GreaterEqual:
        if (numbers) return compare(common);
        if (strings) return compare(l);
        break;
      case BinaryOp::Is:
        if (references && Comparable(l, r)) return identity();
        break;
      case BinaryOp::And:
      case BinaryOp::Or: {
        Op op = e.binary == BinaryOp::And ? Op::And : Op::Or;
        if (booleans) return Pair(op, l, e.where, std::move(left), std::move(right));
        if (numbers) return numeric(op, common);
        break;
      }
    }
    return FailNull(e.where, std::string("operator ") + OperatorText(e.binary) + " cannot take " + TypeName(l) +
                                 " and " + TypeName(r));
  }

  // Two references can be compared when one could hold the other.
  bool Comparable(const Type &a, const Type &b) const {
    return ConversionCost(a, b, vocabulary_) >= 0 || ConversionCost(b, a, vocabulary_) >= 0;
  }

  ExprPtr CheckIsA(const ast::Expr &e) {
    ExprPtr object = CheckValue(*e.operand);
    if (!object) return nullptr;
    std::optional<Type> type = ResolveType(e.type);
    if (!type) return nullptr;
    if (object->type.kind != TypeKind::Object) return FailNull(e.where, "IsA needs an object, not " + TypeName(object->type));
    if (type->kind != TypeKind::Object) return FailNull(e.type.where, "IsA needs a class, not " + TypeName(*type));
    ExprPtr isA = Make(Op::IsA, Type::Of(TypeKind::Boolean), e.where);
    isA->className = type->className;
    isA->operands.push_back(std::move(object));
    return isA;
  }

  ExprPtr CheckCondition(const ast::Expr &e, std::string_view statement) {
    ExprPtr c = CheckValue(e);
    if (!c) return nullptr;
    if (c->type.kind != TypeKind::Boolean) {
      return FailNull(e.where, std::string(statement) + " needs a Boolean condition, not " + TypeName(c->type));
    }
    return c;
  }

  // Statements.

  bool CheckBlock(const ast::Block &block, ir::Block *out) {
    scopes_.emplace_back();
    bool ok = true;
    for (const ast::StmtPtr &stmt : block) {
      if (!CheckStatement(*stmt, out)) {
        ok = false;
        break;
      }
    }
    scopes_.pop_back();
    return ok;
  }

  ir::StmtPtr Statement(ir::StmtOp op, Location where) {
    auto s = std::make_unique<ir::Stmt>();
    s->op = op;
    s->where = where;
    return s;
  }

  bool CheckStatement(const ast::Stmt &stmt, ir::Block *block) {
    switch (stmt.kind) {
      case ast::StmtKind::Dim: return CheckDim(stmt, block);
      case ast::StmtKind::Assign: return Add(CheckAssign(stmt), block);
      case ast::StmtKind::Call: return Add(CheckCallStatement(stmt), block);
      case ast::StmtKind::Print: return Add(CheckPrint(stmt), block);
      case ast::StmtKind::If: return Add(CheckIf(stmt), block);
      case ast::StmtKind::While: return Add(CheckWhile(stmt), block);
      case ast::StmtKind::For: return CheckFor(stmt, block);
      case ast::StmtKind::Exit: return Add(CheckExit(stmt), block);
      case ast::StmtKind::Try: return Add(CheckTry(stmt), block);
    }
    return Fail(stmt.where, "unknown statement");
  }

  bool Add(ir::StmtPtr stmt, ir::Block *block) {
    if (!stmt) return false;
    block->statements.push_back(std::move(stmt));
    return true;
  }

  bool CheckDim(const ast::Stmt &stmt, ir::Block *block) {
    for (const ast::Declaration &d : stmt.declarations) {
      std::optional<Type> type = ResolveType(d.type);
      if (!type) return false;
      ir::StmtPtr declare = Statement(ir::StmtOp::Declare, d.where);
      if (d.init) {
        declare->value = CoerceChecked(CheckValue(*d.init), *type, Start(*d.init), "the initial value of " + d.name);
        if (!declare->value) return false;
      }
      declare->slot = Declare(d.name, d.where, *type, block);
      if (declare->slot < 0) return false;
      block->statements.push_back(std::move(declare));
    }
    return true;
  }

  ir::StmtPtr CheckAssign(const ast::Stmt &stmt) {
    const ast::Expr &target = *stmt.target;
    ir::StmtPtr assign = Statement(ir::StmtOp::Assign, stmt.where);
    Type type;
    if (target.kind == ExprKind::Name) {
      assign->target.slot = Lookup(target.text);
      if (assign->target.slot < 0) return FailNull(target.where, "unknown name '" + target.text + "'");
      type = slotTypes_[assign->target.slot];
    } else if (target.kind == ExprKind::Member) {
      ExprPtr receiver = CheckValue(*target.operand);
      if (!receiver) return nullptr;
      std::optional<PropertyRef> p = vocabulary_.FindProperty(receiver->type, target.text);
      if (!p) return FailNull(target.where, TypeName(receiver->type) + " has no property named '" + target.text + "'");
      if (!p->info->setter) return FailNull(target.where, "the property " + p->info->name + " is read-only");
      assign->target.kind = ir::Target::Kind::Property;
      assign->target.property = *p;
      assign->target.operands.push_back(std::move(receiver));
      type = FromHost(p->info->type);
    } else if (target.kind == ExprKind::Call && target.operand->kind == ExprKind::Member) {
      // m.Byte(i) = v: a built-in member that takes an assignment.
      ExprPtr read = CheckValue(target);
      if (!read) return nullptr;
      if (read->op != Op::CallBuiltin || !read->builtin->assign) return FailNull(target.where, "this cannot be assigned");
      assign->target.kind = ir::Target::Kind::Builtin;
      assign->target.builtin = read->builtin;
      assign->target.operands = std::move(read->operands);
      type = read->type;
    } else {
      return FailNull(target.where, "this cannot be assigned");
    }
    assign->value = CoerceChecked(CheckValue(*stmt.value), type, Start(*stmt.value), "the value");
    if (!assign->value) return nullptr;
    return assign;
  }

  ir::StmtPtr CheckCallStatement(const ast::Stmt &stmt) {
    ExprPtr call = CheckExpr(*stmt.value);
    if (!call) return nullptr;
    if (call->op != Op::CallMethod && call->op != Op::CallBuiltin) {
      return FailNull(stmt.value->where, "this is a value, not a statement");
    }
    ir::StmtPtr s = Statement(ir::StmtOp::Evaluate, stmt.where);
    s->value = std::move(call);
    return s;
  }

  ir::StmtPtr CheckPrint(const ast::Stmt &stmt) {
    ir::StmtPtr print = Statement(ir::StmtOp::Print, stmt.where);
    for (const ast::ExprPtr &item : stmt.items) {
      ExprPtr e = CheckValue(*item);
      if (!e) return nullptr;
      TypeKind k = e->type.kind;
      if (!IsNumeric(e->type) && k != TypeKind::Boolean && k != TypeKind::String) {
        return FailNull(item->where, "Print cannot show a " + TypeName(e->type));
      }
      print->items.push_back(std::move(e));
    }
    return print;
  }

  ir::StmtPtr CheckIf(const ast::Stmt &stmt) {
    ir::StmtPtr s = Statement(ir::StmtOp::If, stmt.where);
    for (const ast::Branch &b : stmt.branches) {
      ir::Branch branch;
      if (b.condition) {
        branch.condition = CheckCondition(*b.condition, "If");
        if (!branch.condition) return nullptr;
      }
      if (!CheckBlock(b.body, &branch.body)) return nullptr;
      s->branches.push_back(std::move(branch));
    }
    return s;
  }

  ir::StmtPtr CheckWhile(const ast::Stmt &stmt) {
    ir::StmtPtr s = Statement(ir::StmtOp::While, stmt.where);
    s->value = CheckCondition(*stmt.value, "While");
    if (!s->value) return nullptr;
    loops_.push_back(ast::LoopKind::While);
    bool ok = CheckBlock(stmt.body, &s->body);
    loops_.pop_back();
    if (!ok) return nullptr;
    return s;
  }

  // For with "As" declares its counter for the loop alone.
  bool CheckFor(const ast::Stmt &stmt, ir::Block *block) {
    ir::StmtPtr s = Statement(ir::StmtOp::For, stmt.where);
    const ast::Expr &counter = *stmt.target;
    Type type;
    ExprPtr start, limit, step;
    auto bounds = [&]() {
      start = CoerceChecked(CheckValue(*stmt.value), type, Start(*stmt.value), "the start of the loop");
      if (!start) return false;
      limit = CoerceChecked(CheckValue(*stmt.limit), type, Start(*stmt.limit), "the end of the loop");
      if (!limit) return false;
      if (stmt.step) {
        step = CoerceChecked(CheckValue(*stmt.step), type, Start(*stmt.step), "the step of the loop");
        if (!step) return false;
      } else {
        step = Make(Op::Constant, type, stmt.where);
        step->constant = Value::Number(1);
      }
      return true;
    };
    if (stmt.counterType) {
      std::optional<Type> declared = ResolveType(*stmt.counterType);
      if (!declared) return false;
      type = *declared;
      if (!IsNumeric(type)) return Fail(stmt.counterType->where, "a loop counter must be Integer or Int64");
      if (!bounds()) return false;
      scopes_.emplace_back();
      s->slot = Declare(counter.text, counter.where, type, block);
    } else {
      s->slot = Lookup(counter.text);
      if (s->slot < 0) return Fail(counter.where, "unknown name '" + counter.text + "'");
      type = slotTypes_[s->slot];
      if (!IsNumeric(type)) return Fail(counter.where, "a loop counter must be Integer or Int64, not " + TypeName(type));
      if (!bounds()) return false;
      scopes_.emplace_back();
    }
    s->value = std::move(start);
    s->limit = std::move(limit);
    s->step = std::move(step);
    loops_.push_back(ast::LoopKind::For);
    bool ok = s->slot >= 0 && CheckBlock(stmt.body, &s->body);
    loops_.pop_back();
    scopes_.pop_back();
    if (!ok) return false;
    block->statements.push_back(std::move(s));
    return true;
  }

  ir::StmtPtr CheckExit(const ast::Stmt &stmt) {
    bool inside = false;
    for (ast::LoopKind loop : loops_) inside = inside || loop == stmt.loop;
    if (!inside) {
      return FailNull(stmt.where, stmt.loop == ast::LoopKind::For ? "Exit For outside a For loop"
                                                                  : "Exit While outside a While loop");
    }
    ir::StmtPtr s = Statement(ir::StmtOp::Exit, stmt.where);
    s->loop = stmt.loop;
    return s;
  }

  ir::StmtPtr CheckTry(const ast::Stmt &stmt) {
    ir::StmtPtr s = Statement(ir::StmtOp::Try, stmt.where);
    if (!CheckBlock(stmt.body, &s->body)) return nullptr;
    for (const ast::CatchClause &clause : stmt.catches) {
      ir::Catch c;
      c.className = "RuntimeException";
      if (clause.type) {
        std::optional<std::string> cls = ResolveExceptionClass(*clause.type);
        if (!cls) return nullptr;
        c.className = *cls;
      }
      scopes_.emplace_back();
      if (!clause.name.empty()) c.slot = Declare(clause.name, clause.where, Type::Class(c.className), &c.body);
      bool ok = c.slot >= 0 || clause.name.empty();
      ok = ok && CheckBlock(clause.body, &c.body);
      scopes_.pop_back();
      if (!ok) return nullptr;
      s->catches.push_back(std::move(c));
    }
    return s;
  }

  const Vocabulary &vocabulary_;
  Diagnostic *error_;
  bool failed_ = false;
  std::vector<std::vector<std::pair<std::string, int>>> scopes_;
  std::vector<Type> slotTypes_;
  std::vector<ast::LoopKind> loops_;
};

}  // namespace

std::optional<ir::Program> Check(const ast::Program &program, const Vocabulary &vocabulary, Diagnostic *error) {
  return Checker(vocabulary, error).Run(program);
}

}  // namespace hostrun
