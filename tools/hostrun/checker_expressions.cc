// The checker's expressions: literals, names, operators and IsA, and the
// conversions that bring a value to the type its place needs.
#include "checker_internal.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "overloads.h"
#include "source.h"
#include "types.h"
#include "value.h"

namespace hostrun::check {

using ast::BinaryOp;
using ast::ExprKind;

namespace {

// Works out the type and operation of an expression in place: CheckExpr picks the check for the
// node's kind, that check handles the operands first, and Resolve then writes the op and result
// type into the node. CheckValue adds that there must be a result, and CheckValueAs also converts
// it to the type its place needs. A node whose op is no longer Unchecked is passed over, so nodes
// built by Make can be mixed into a tree before it is checked.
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

}  // namespace

ExprPtr Checker::Make(Op op, Type type, Location where) {
  auto e = std::make_unique<Expr>();
  Resolve(e.get(), op, std::move(type));
  e->where = where;
  return e;
}

// Wraps the expression in a Convert only when both types are numeric and of different kinds. Any
// other pair is left alone, so after a call (*e)->type may still differ from the type asked for.
void Checker::Coerce(ExprPtr *e, const Type &to) {
  if (IsNumeric((*e)->type) && IsNumeric(to) && (*e)->type.kind != to.kind) {
    ExprPtr convert = Make(Op::Convert, to, (*e)->where);
    // The start has to be copied before the next line moves the operand out and leaves *e null.
    convert->start = Start(**e);
    convert->operands.push_back(std::move(*e));
    *e = std::move(convert);
  }
}

bool Checker::CoerceChecked(ExprPtr *e, const Type &to, Location where, std::string_view what) {
  if (ConversionCost((*e)->type, to, vocabulary_) < 0) {
    return Fail(where, std::string(what) + " must be " + TypeName(to) + ", not " + TypeName((*e)->type));
  }
  Coerce(e, to);
  return true;
}

bool Checker::CheckValue(ExprPtr *e) {
  if (!CheckExpr(e)) return false;
  if ((*e)->type.kind == TypeKind::None) return Fail((*e)->where, "this call gives no value");
  return true;
}

bool Checker::CheckValueAs(ExprPtr *e, const Type &to, std::string_view what) {
  // Taken before the check, which may replace the node, so that a message points at the start of
  // the text as written.
  Location start = Start(**e);
  return CheckValue(e) && CoerceChecked(e, to, start, what);
}

bool Checker::CheckExpr(ExprPtr *slot) {
  Expr &e = **slot;
  if (e.op != Op::Unchecked) return true;  // made by the checker itself
  switch (e.kind) {
    case ExprKind::Integer: {
      // 2147483647 becomes an Integer and 2147483648 an Int64. Negating the latter still gives an
      // Int64, because CheckUnary passes on its operand's type.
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

// Scoped names win over routines, and routines over built-in functions. A routine or built-in
// named without parentheses is called with no arguments, so a bare name can stand for a call.
bool Checker::CheckName(Expr *e) {
  const Named *named = Find(e->text);
  // Both negative markers are dealt with before slotTypes_ is indexed below, since -2 and -3 are
  // no positions in it.
  if (named && named->slot == kBroken) return false;
  if (named && named->slot == kConstant) {
    Resolve(e, Op::Constant, named->type);
    // The use becomes a literal with the constant's value, which lets Fold accept one Const inside
    // another.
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

bool Checker::CheckUnary(Expr *e) {
  if (!CheckValue(&e->operands[0])) return false;
  const Type type = e->operands[0]->type;
  const bool negate = e->unary == ast::UnaryOp::Negate;
  // Minus takes any numeric type, Not only an integer or a Boolean. The result has the operand's
  // own type, so Not on an Int64 gives an Int64.
  if (negate ? !IsNumeric(type) : !IsInteger(type) && type.kind != TypeKind::Boolean) {
    return Fail(e->where, std::string(negate ? "-" : "Not") + " cannot take " + TypeName(type));
  }
  Resolve(e, negate ? Op::Negate : Op::Not, type);
  return true;
}

bool Checker::CheckBinary(Expr *e) {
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
    // Coerce changes only numbers, so for Identity this records the left operand's type while the
    // right may keep another: in Nil Is x it is Nil.
    e->operandType = operands;
    return true;
  };

  // p + n, n + p and p - n: a Ptr moved by n bytes.
  const bool moves = (e->binary == BinaryOp::Add || e->binary == BinaryOp::Subtract) &&
                     ((l.kind == TypeKind::Ptr && IsInteger(r)) ||
                      (e->binary == BinaryOp::Add && IsInteger(l) && r.kind == TypeKind::Ptr));
  if (moves) {
    // n + p is turned round so that MovePtr has the pointer first and the byte count second. n - p
    // fails the test above and never gets here; e->binary stays as written and tells p - n from p
    // + n.
    if (l.kind != TypeKind::Ptr) std::swap(e->operands[0], e->operands[1]);
    Coerce(&e->operands[1], Type::Of(TypeKind::Int64));
    Resolve(e, Op::MovePtr, Type::Of(TypeKind::Ptr));
    return true;
  }

  switch (e->binary) {
    case BinaryOp::Add:
      // Two strings make + the same operation as &. A string with a number falls through, finds no
      // pair of numbers and ends in the error.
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
      // Booleans have equality but no order, so True < False is refused.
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
      // The operands must be both Boolean or both integers; the first pair gives a Boolean, the
      // second the common integer type.
      if (booleans) return on(op, l, l);
      if (integers) return on(op, common, common);
      break;
    }
  }
  return Fail(e->where, std::string("operator ") + OperatorText(e->binary) + " cannot take " + TypeName(l) + " and " +
                            TypeName(r));
}

bool Checker::Comparable(const Type &a, const Type &b) const {
  return ConversionCost(a, b, vocabulary_) >= 0 || ConversionCost(b, a, vocabulary_) >= 0;
}

// A bare Nil is refused as the operand, having a type kind of its own. The class need not be
// related to the operand's: both only have to be objects.
bool Checker::CheckIsA(Expr *e) {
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

// No conversion is tried: a number is not taken as a condition, so If 1 is an error.
bool Checker::CheckCondition(ExprPtr *e, std::string_view statement) {
  Location start = Start(**e);
  if (!CheckValue(e)) return false;
  if ((*e)->type.kind != TypeKind::Boolean) {
    return Fail(start, std::string(statement) + " needs a Boolean condition, not " + TypeName((*e)->type));
  }
  return true;
}

}  // namespace hostrun::check
