// The checker's statements, each checked in the scope of its block.
#include "checker_internal.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "numbers.h"
#include "overloads.h"
#include "source.h"
#include "types.h"
#include "value.h"
#include "vocabulary.h"

namespace hostrun::check {

using ast::BinaryOp;
using ast::ExprKind;

// Checks statements in source order, giving declared names their slots and passing expressions on
// to CheckValue and its relatives. Two stacks follow the nesting: scopes_ holds the names visible
// at this point and loops_ the kinds of the loops around it, and each push here is popped before
// its function ends. A failed statement is reported and the walk goes on, so a name left without a
// usable type is entered as broken to keep its later uses quiet.
void Checker::CheckBlock(ast::Block *block) {
  scopes_.emplace_back();
  CheckStatements(block);
  scopes_.pop_back();
}

void Checker::CheckStatements(ast::Block *block) {
  for (ast::StmtPtr &stmt : block->statements) CheckStatement(stmt.get(), block);
}

void Checker::CheckStatement(ast::Stmt *stmt, ast::Block *block) {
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

// Each name is handled on its own, so one bad declaration does not stop the rest of the Dim. A
// declaration without As must have an initial value, since the type is read from it.
void Checker::CheckDim(ast::Stmt *stmt, ast::Block *block) {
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
    // Declared only after its initial value is checked, so in Dim x = x + 1 the x on the right is
    // an outer one or unknown.
    d.slot = Declare(d.name, d.where, *type, block);
  }
}

void Checker::CheckConst(ast::Stmt *stmt) {
  ast::Declaration &d = stmt->declarations.front();
  std::optional<Type> type = d.type ? ResolveType(*d.type) : std::optional<Type>();
  bool ok = (!d.type || type) && CheckValue(&d.init) &&
            (!type || CoerceChecked(&d.init, *type, Start(*d.init), "the value of " + d.name));
  std::optional<Value> value;
  if (ok) {
    // Folding comes after the conversion, so Const X As Double = 1 goes through the Convert node
    // and is stored as a Double.
    value = Fold(*d.init);
    if (!value) ok = Fail(Start(*d.init), "the value of a Const must be a literal or another Const");
  }
  if (!ok) {
    DeclareBroken(d.name);
    return;
  }
  if (!Unique(d.name, d.where)) return;
  Named named{LowerName(d.name), d.name, kConstant, d.init->type, *value};
  // One open scope and no routine means the top level itself; a Const inside an If there sits in a
  // deeper scope and is not shared with the routines. The copy is made before named is moved from.
  if (scopes_.size() == 1 && !routine_) constants_.push_back(named);
  scopes_.back().push_back(std::move(named));
}

// Follows only literals, numeric conversions and negation, the latter two by folding their operand
// first. A Binary node gives nothing, so Const X = 1 + 2 is refused. A Const used by name passes,
// because CheckName has already made it a Constant.
std::optional<Value> Checker::Fold(const Expr &e) {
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
      // The subtraction is unsigned because negating the lowest int64_t would overflow a signed
      // one; here it wraps back to the same value. An ordinary 5 gives -5, which then goes through
      // WrapInteger for the node's type.
      return Value::Number(WrapInteger(static_cast<int64_t>(0 - static_cast<uint64_t>(v->number)), e.type));
    }
    default: return std::nullopt;
  }
}

// Each kind of target is resolved in its own way, then all but the built-in members share the
// ending that checks the value against the target's type. Names are not sent through CheckExpr,
// because CheckName would turn a Const into its value and a routine's name into a call.
bool Checker::CheckAssign(ast::Stmt *stmt) {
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
    // Read again through stmt->target, because the check may have replaced the node that target
    // refers to.
    const Expr &checked = *stmt->target;
    if (checked.op != Op::Index && (checked.op != Op::CallBuiltin || !checked.builtin->assign)) {
      return Fail(checked.where, "this cannot be assigned");
    }
  } else {
    return Fail(target.where, "this cannot be assigned");
  }
  const Type type = stmt->target->type;
  if (stmt->compound) {
    // x += 1 becomes the Binary x + 1 with an Op::Current in place of x, so the ordinary operator
    // rules apply and the target is not checked twice. The result must still convert to the
    // target's type: with an Integer x, x /= 2 yields a Double first.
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

bool Checker::CheckCallStatement(ast::Stmt *stmt) {
  // CheckExpr and not CheckValue, since a call that gives no value is fine here. A bare name
  // passes too when CheckName has made it a call.
  if (!CheckExpr(&stmt->value)) return false;
  const Op op = stmt->value->op;
  if (op != Op::CallMethod && op != Op::CallBuiltin && op != Op::CallRoutine && op != Op::ArrayMember) {
    return Fail(stmt->value->where, "this is a value, not a statement");
  }
  return true;
}

bool Checker::CheckPrint(ast::Stmt *stmt) {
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

void Checker::CheckIf(ast::Stmt *stmt) {
  for (ast::Branch &b : stmt->branches) {
    if (b.condition) CheckCondition(&b.condition, "If");
    CheckBlock(&b.body);
  }
}

void Checker::CheckConditionLoop(ast::Stmt *stmt) {
  const bool isWhile = stmt->kind == ast::StmtKind::While;
  // Checked before the body's scope opens, so even a condition written after Loop cannot see names
  // declared in the body.
  if (stmt->value) CheckCondition(&stmt->value, isWhile ? "While" : stmt->until ? "Until" : "While");
  loops_.push_back(isWhile ? ast::LoopKind::While : ast::LoopKind::Do);
  CheckBlock(&stmt->body);
  loops_.pop_back();
}

void Checker::CheckForEach(ast::Stmt *stmt, ast::Block *block) {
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
  // The elements must convert to the counter's type, but there is no expression here to wrap in a
  // Convert; the counter's type is left on the target node instead.
  if (ok && type && ConversionCost(*stmt->value->type.element, *type, vocabulary_) < 0) {
    ok = Fail(counter.where, "the elements are " + TypeName(*stmt->value->type.element) + ", not " + TypeName(*type));
  }
  if (type) stmt->target->type = *type;
  CheckCountedBody(stmt, block, type && ok ? type : std::nullopt);
}

// Each test is rewritten as a comparison with the hidden slot and checked like a written operator,
// so a Case allows the types its operator accepts. When the selector fails, the tests are skipped
// for want of a type to compare with, but the bodies are still checked.
void Checker::CheckSelect(ast::Stmt *stmt, ast::Block *block) {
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
        // Case 1 To 5 becomes s >= 1 And s <= 5, where s is the hidden slot; both limits are
        // included.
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

void Checker::CheckFor(ast::Stmt *stmt, ast::Block *block) {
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
  // Start, limit and step are brought to the counter's type before a counter with As is declared,
  // so they cannot refer to it. The final test holds only when no step was written; the default 1
  // is then stored in that type, as 1.0 for a Double counter. An error in a bound leaves counted
  // true, and the counter keeps its type in the body.
  if (counted && CheckValueAs(&stmt->value, type, "the start of the loop") &&
      CheckValueAs(&stmt->limit, type, "the end of the loop") &&
      (!stmt->step || CheckValueAs(&stmt->step, type, "the step of the loop")) && !stmt->step) {
    stmt->step = Make(Op::Constant, type, stmt->where);
    stmt->step->constant = ConvertNumber(Value::Number(1), Type::Of(TypeKind::Integer), type);
  }
  CheckCountedBody(stmt, block, counted ? std::optional<Type>(type) : std::nullopt);
}

void Checker::CheckCountedBody(ast::Stmt *stmt, ast::Block *block, const std::optional<Type> &type) {
  const Expr &counter = *stmt->target;
  scopes_.emplace_back();
  if (stmt->counterType) {
    if (type) {
      // The name ends with the loop's scope, but its slot is tied to the enclosing block.
      stmt->slot = Declare(counter.text, counter.where, *type, block);
    } else {
      DeclareBroken(counter.text);
    }
  }
  // For Each arrives here too, so Exit For leaves either kind.
  loops_.push_back(ast::LoopKind::For);
  // CheckStatements and not CheckBlock, so the counter and the body's own names share one scope.
  CheckStatements(&stmt->body);
  loops_.pop_back();
  scopes_.pop_back();
}

bool Checker::CheckExit(ast::Stmt *stmt) {
  const bool exit = stmt->kind == ast::StmtKind::Exit;
  const char *word = exit ? "Exit" : "Continue";
  // A bare Exit or Continue takes the innermost loop. With none open, loop stays None and goes to
  // the routine case below, where only Exit can succeed.
  if (stmt->loop == ast::LoopKind::None && !loops_.empty()) stmt->loop = loops_.back();
  if (stmt->loop == ast::LoopKind::None || stmt->loop == ast::LoopKind::Routine) {
    if (!exit) return Fail(stmt->where, "Continue outside a loop");
    if (!routine_) return Fail(stmt->where, "Exit outside a loop, Sub or Function");
    stmt->loop = ast::LoopKind::Routine;
    return true;
  }
  // Any enclosing loop of the kind will do, so Exit Do inside a For inside a Do is allowed.
  for (ast::LoopKind loop : loops_) {
    if (loop == stmt->loop) return true;
  }
  // Indexed by the value of LoopKind, so the entries must follow the enum's order.
  static constexpr const char *kLoops[] = {"", "While", "Do", "For", ""};
  const char *loop = kLoops[static_cast<int>(stmt->loop)];
  return Fail(stmt->where, std::string(word) + " " + loop + " outside a " + loop + " loop");
}

bool Checker::CheckRaise(ast::Stmt *stmt) {
  if (!CheckValue(&stmt->value)) return false;
  const Type &t = stmt->value->type;
  if (t.kind != TypeKind::Object || !vocabulary_.IsException(t.className)) {
    return Fail(Start(*stmt->value), "Raise needs an exception, not " + TypeName(t));
  }
  return true;
}

bool Checker::CheckReturn(ast::Stmt *stmt) {
  // False at the top level as well, which keeps routine_ from being read through where it is null.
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

bool Checker::CheckRedim(ast::Stmt *stmt) {
  if (!CheckValue(&stmt->target)) return false;
  if (stmt->target->type.kind != TypeKind::Array) {
    return Fail(stmt->target->where, "Redim needs an array, not " + TypeName(stmt->target->type));
  }
  return CheckValueAs(&stmt->limit, Type::Of(TypeKind::Int64), "the upper bound");
}

void Checker::CheckTry(ast::Stmt *stmt) {
  CheckBlock(&stmt->body);
  for (ast::CatchClause &clause : stmt->catches) {
    // A clause without a type catches RuntimeException. One with an unknown type keeps that class
    // too, but its variable is declared broken.
    clause.className = "RuntimeException";
    bool known = true;
    if (clause.type) {
      std::optional<std::string> cls = ResolveExceptionClass(*clause.type);
      known = cls.has_value();
      if (known) clause.className = *cls;
    }
    // Each clause has one scope for its variable and body, closed before Finally, which therefore
    // sees neither them nor the names of the Try body.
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

}  // namespace hostrun::check
