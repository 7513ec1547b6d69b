/*
 * Evaluates expression trees by recursion: Eval switches on the node's operation, evaluates the
 * operands and leaves the result in *out. A Value does not say which numeric type it has, so the
 * static types on the nodes decide whether its real or its number field is used, and at what
 * width. Where a bool result means success, false means evaluation was cut short, usually with the
 * exception in pending_, and callers return at once without using *out; Compare and IsA instead
 * return their answer. Variables are read from slots_, which CallRoutine swaps for each routine's
 * frame.
 */
#include "interpreter.h"

#include <cmath>

#include "host_values.h"
#include "numbers.h"
#include "text.h"

namespace hostrun {

using ast::BinaryOp;
using ast::Op;

// Expressions.

bool Interpreter::EvalOperands(const ast::Expr &e, std::vector<Value> *values) {
  // Operands are evaluated left to right and appended, so their side effects keep source order.
  // After a failure the list holds just those before the failing one.
  for (const ast::ExprPtr &operand : e.operands) {
    Value v;
    if (!Eval(*operand, &v)) return false;
    values->push_back(std::move(v));
  }
  return true;
}

bool Interpreter::Eval(const ast::Expr &e, Value *out) {
  switch (e.op) {
    case Op::Constant: *out = e.constant; return true;
    case Op::Variable: *out = slots_[e.slot]; return true;
    // The source type has to come from the operand node, because this node's type is the one
    // converted to.
    case Op::Convert:
      if (!Eval(*e.operands[0], out)) return false;
      *out = ConvertNumber(*out, e.operands[0]->type, e.type);
      return true;
    case Op::Negate:
      if (!Eval(*e.operands[0], out)) return false;
      if (IsFloat(e.type)) {
        out->real = -out->real;
      } else {
        // Negating as unsigned avoids signed overflow: the lowest 64-bit integer has no positive
        // counterpart, and 0 - 2^63 gives the same bits back. WrapInteger then fits the result to
        // narrower types.
        out->number = WrapInteger(static_cast<int64_t>(0 - static_cast<uint64_t>(out->number)), e.type);
      }
      return true;
    case Op::Not:
      if (!Eval(*e.operands[0], out)) return false;
      // A Boolean needs the logical form: ~1 is -2, which would still count as true.
      out->number = e.type.kind == TypeKind::Boolean ? !out->number : WrapInteger(~out->number, e.type);
      return true;
    case Op::Arithmetic:
    case Op::Compare:
    case Op::Join:
    case Op::Identity:
    // These operations evaluate both operands, left before right; the right one is skipped just
    // when the left fails.
    case Op::Xor: {
      Value a, b;
      if (!Eval(*e.operands[0], &a) || !Eval(*e.operands[1], &b)) return false;
      switch (e.op) {
        // Arithmetic can raise, so its result is returned as success or failure. The bool from
        // Compare below is the value of the expression itself.
        case Op::Arithmetic: return Arithmetic(e, a, b, out);
        case Op::Compare: *out = Value::Number(Compare(e, a, b)); break;
        case Op::Join: *out = Value::Text(a.bytes + b.bytes, JoinedEncoding(a.encoding, b.encoding)); break;
        case Op::Xor: *out = Value::Number(a.number ^ b.number); break;
        // Comparing with != flips the answer for the negated form: for the same reference, true !=
        // true gives False under NotEqual, and true != false gives True otherwise.
        default: *out = Value::Number(a.SameReference(b) != (e.binary == BinaryOp::NotEqual)); break;
      }
      return true;
    }
    case Op::And:
    case Op::Or: {
      Value a;
      if (!Eval(*e.operands[0], &a)) return false;
      bool logical = e.type.kind == TypeKind::Boolean;
      // Boolean operands short-circuit: False And x and True Or x never evaluate x. Integers take
      // the bitwise path and evaluate both sides, so 6 And 3 is 2 and 6 Or 3 is 7.
      if (logical && (e.op == Op::And ? !a.number : a.number)) {
        *out = a;
        return true;
      }
      Value b;
      if (!Eval(*e.operands[1], &b)) return false;
      if (logical) {
        *out = b;
      } else {
        *out = Value::Number(e.op == Op::And ? (a.number & b.number) : (a.number | b.number));
      }
      return true;
    }
    case Op::IsA: {
      Value v;
      if (!Eval(*e.operands[0], &v)) return false;
      *out = Value::Number(!v.IsNil() && IsA(v, e.className));
      return true;
    }
    case Op::CallBuiltin: {
      std::vector<Value> args;
      if (!EvalOperands(e, &args)) return false;
      // CallBuiltin uses the receiver type to word the exception for a Nil receiver; without
      // operands an empty Type stands in.
      Type receiver = e.operands.empty() ? Type() : e.operands[0]->type;
      return CallBuiltin(*e.builtin, false, std::move(args), receiver, e.where, out);
    }
    case Op::CallMethod: return CallMethod(e, out);
    case Op::GetProperty: return GetProperty(e, out);
    case Op::NewObject: return NewObject(e, out);
    case Op::NewException: {
      std::vector<Value> args;
      if (!EvalOperands(e, &args)) return false;
      // Creating an exception does not raise it. Its place is filled in by RunRaise, when a Raise
      // statement throws this same shared object.
      auto made = std::make_shared<Exception>();
      made->className = e.className;
      if (!args.empty()) made->message = args[0].bytes;
      if (args.size() > 1) made->errorNumber = static_cast<int32_t>(args[1].number);
      *out = Value::Raised(std::move(made));
      return true;
    }
    case Op::CallRoutine: return CallRoutine(e, out);
    case Op::Index: {
      Value array, index;
      if (!Eval(*e.operands[0], &array) || !Eval(*e.operands[1], &index)) return false;
      const Value *element = Element(array, index, e.where);
      if (!element) return false;
      *out = *element;
      return true;
    }
    case Op::ArrayMember: return ArrayMember(e, out);
    // In a compound assignment, Assign has stored the target's old value here through TargetValue,
    // so the target's operands are not evaluated a second time.
    case Op::Current: *out = current_; return true;
    case Op::MovePtr: {
      Value by;
      if (!Eval(*e.operands[0], out) || !Eval(*e.operands[1], &by)) return false;
      // The check comes after both operands have run, so the offset's side effects happen even
      // when the pointer is Nil.
      if (out->IsNil()) return RaiseNil(e.type, e.where);
      // Unsigned arithmetic makes address wrap-around well defined and still handles negative
      // offsets: 4096 minus -16 becomes 4112.
      auto moved = static_cast<uint64_t>(out->number);
      moved = e.binary == BinaryOp::Add ? moved + static_cast<uint64_t>(by.number)
                                        : moved - static_cast<uint64_t>(by.number);
      out->number = static_cast<int64_t>(moved);
      return true;
    }
    // Elements go straight into the new array's own storage, in source order.
    case Op::NewArray: *out = DefaultValue(e.type); return EvalOperands(e, out->elements.get());
    case Op::Unchecked: break;
  }
  return true;
}

// Returns a pointer into the array's shared storage, or null once the exception is raised. Eval
// reads through it and Assign writes through it; anything that resizes the array can leave it
// dangling, so use it before evaluating more code.
Value *Interpreter::Element(const Value &array, const Value &index, Location where) {
  // The size is made signed so that a negative index compares as negative instead of as a huge
  // unsigned number.
  const int64_t size = static_cast<int64_t>(array.elements->size());
  if (index.number < 0 || index.number >= size) {
    Raise("OutOfBoundsException",
          "index " + std::to_string(index.number) + " is outside an array of " + std::to_string(size) + " elements",
          where);
    return nullptr;
  }
  return &(*array.elements)[static_cast<size_t>(index.number)];
}

// Ubound is the last index (-1 for none), Count the number of elements;
// Insert at the end appends; IndexOf compares as = does, -1 when absent.
bool Interpreter::ArrayMember(const ast::Expr &e, Value *out) {
  std::vector<Value> args;
  if (!EvalOperands(e, &args)) return false;
  Elements &elements = *args[0].elements;
  // The size is taken after the arguments have run, since a routine called in one of them may have
  // changed this array.
  const auto size = static_cast<int64_t>(elements.size());
  switch (e.arrayMember) {
    case ast::ArrayMember::Ubound: *out = Value::Number(size - 1); return true;
    case ast::ArrayMember::Count: *out = Value::Number(size); return true;
    case ast::ArrayMember::Append: elements.push_back(std::move(args[1])); return true;
    case ast::ArrayMember::Insert:
      // Insert accepts one position more than Element does: with 3 elements, 0 to 3 are valid here
      // but 0 to 2 for Remove.
      if (args[1].number < 0 || args[1].number > size) {
        return Raise("OutOfBoundsException",
                     "cannot insert at " + std::to_string(args[1].number) + " in an array of " + std::to_string(size) +
                         " elements",
                     e.where);
      }
      elements.insert(elements.begin() + args[1].number, std::move(args[2]));
      return true;
    case ast::ArrayMember::Remove:
      // Element is called here for its bounds check and exception; the pointer is not needed.
      if (!Element(args[0], args[1], e.where)) return false;
      elements.erase(elements.begin() + args[1].number);
      return true;
    case ast::ArrayMember::IndexOf: {
      const Type &element = *e.operands[0]->type.element;
      for (int64_t i = 0; i < size; ++i) {
        const Value &v = elements[static_cast<size_t>(i)];
        // The field compared depends on the element type, in step with Compare. A NaN is therefore
        // not found, even in an array that holds one.
        bool same = element.kind == TypeKind::String ? CompareText(v.bytes, args[1].bytes) == 0
                    : IsFloat(element)               ? v.real == args[1].real
                    : IsReference(element)           ? v.SameReference(args[1])
                                                     : v.number == args[1].number;
        if (same) {
          *out = Value::Number(i);
          return true;
        }
      }
      *out = Value::Number(-1);
      return true;
    }
  }
  return true;
}

// Reads the old value of a compound assignment's target from operands Assign has already
// evaluated, so a call in an index or receiver runs once.
bool Interpreter::TargetValue(const ast::Expr &target, const std::vector<Value> &operands, Value *out) {
  switch (target.op) {
    case Op::Variable: *out = slots_[target.slot]; return true;
    case Op::Index: {
      const Value *element = Element(operands[0], operands[1], target.where);
      if (!element) return false;
      *out = *element;
      return true;
    }
    case Op::CallBuiltin: {
      Type receiver = target.operands.empty() ? Type() : target.operands[0]->type;
      // The operands are passed as a copy, because Assign still needs them for the assigning call
      // that follows.
      return CallBuiltin(*target.builtin, false, operands, receiver, target.where, out);
    }
    case Op::GetProperty: return GetPropertyOf(target, operands[0], out);
    default: return true;
  }
}

// Integer arithmetic wraps at the width of its type, as the host's does;
// floating point follows IEEE 754 (x / 0 is infinite, not an error).
bool Interpreter::Arithmetic(const ast::Expr &e, const Value &a, const Value &b, Value *out) {
  if (IsFloat(e.type)) {
    // The operation is done in double precision and converted to the expression's type once, at
    // the end.
    double x = a.real, y = b.real, r = 0;
    switch (e.binary) {
      case BinaryOp::Add: r = x + y; break;
      case BinaryOp::Subtract: r = x - y; break;
      case BinaryOp::Multiply: r = x * y; break;
      case BinaryOp::Divide: r = x / y; break;
      case BinaryOp::Power: r = std::pow(x, y); break;
      default: break;
    }
    *out = ConvertNumber(Value::Real(r), Type::Of(TypeKind::Double), e.type);
    return true;
  }
  // Unsigned operands make overflow well defined, and the low bits match the signed result. For a
  // 32-bit type, 2147483647 + 1 gives 2147483648, which WrapInteger turns into -2147483648.
  const uint64_t x = static_cast<uint64_t>(a.number);
  const uint64_t y = static_cast<uint64_t>(b.number);
  int64_t result = 0;
  switch (e.binary) {
    case BinaryOp::Add: result = static_cast<int64_t>(x + y); break;
    case BinaryOp::Subtract: result = static_cast<int64_t>(x - y); break;
    case BinaryOp::Multiply: result = static_cast<int64_t>(x * y); break;
    case BinaryOp::IntegerDivide:
    case BinaryOp::Modulo: {
      // Must precede the divisions below, as integer division by zero is undefined in C++.
      if (y == 0) return Raise("RuntimeException", "division by zero", e.where);
      const bool quotient = e.binary == BinaryOp::IntegerDivide;
      // Large UInt64 values are stored as negative numbers. The highest one, divided by 2 as
      // signed, would be -1 / 2 = 0 instead of 2^63 - 1.
      if (e.type.kind == TypeKind::UInt64) {
        result = static_cast<int64_t>(quotient ? x / y : x % y);
      } else if (b.number == -1) {
        // The one quotient that does not fit wraps; its remainder is 0.
        result = quotient ? static_cast<int64_t>(0 - x) : 0;
      } else {
        // Division truncates toward zero: -7 by 2 gives quotient -3 and remainder -1.
        result = quotient ? a.number / b.number : a.number % b.number;
      }
      break;
    }
    default: break;
  }
  *out = Value::Number(WrapInteger(result, e.type));
  return true;
}

bool Interpreter::Compare(const ast::Expr &e, const Value &a, const Value &b) {
  // The operands' type chooses the comparison, since the expression's own type describes the
  // result.
  const Type &t = e.operandType;
  int order;
  if (t.kind == TypeKind::String) {
    order = CompareText(a.bytes, b.bytes);
  } else if (IsFloat(t)) {
    order = a.real < b.real ? -1 : a.real > b.real ? 1 : a.real == b.real ? 0 : 2;  // 2: unordered (NaN)
  } else if (t.kind == TypeKind::UInt64) {
    auto x = static_cast<uint64_t>(a.number), y = static_cast<uint64_t>(b.number);
    order = x < y ? -1 : x > y ? 1 : 0;
  } else {
    order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  }
  switch (e.binary) {
    case BinaryOp::Equal: return order == 0;
    case BinaryOp::NotEqual: return order != 0;
    // Less and Greater test for exactly -1 and 1, so each branch above must yield those values and
    // not just a sign. The unordered 2 satisfies NotEqual alone.
    case BinaryOp::Less: return order == -1;
    case BinaryOp::Greater: return order == 1;
    case BinaryOp::LessEqual: return order == -1 || order == 0;
    case BinaryOp::GreaterEqual: return order == 1 || order == 0;
    default: return false;
  }
}

bool Interpreter::IsA(const Value &v, const std::string &cls) const {
  if (v.exception) {
    // A raised exception may be known by its class name in the vocabulary or by the host object it
    // carries; either match is enough. RunTry relies on this to choose a Catch.
    return context_.vocabulary.IsA(v.exception->className, cls) ||
           (!v.exception->object.isNil() && context_.host.IsA(v.exception->object, cls));
  }
  return context_.host.IsA(v.handle, cls);
}

bool Interpreter::CallBuiltin(const Builtin &builtin, bool assign, std::vector<Value> args, const Type &receiver,
                              Location where, Value *out) {
  bool member = builtin.scope == BuiltinScope::FolderItem || builtin.scope == BuiltinScope::MemoryBlock ||
                builtin.scope == BuiltinScope::Ptr || builtin.scope == BuiltinScope::Exception;
  // A member built-in takes its receiver as the first argument, so args must not be empty here.
  // Checking Nil first keeps the built-in from running without a receiver.
  if (member && args.front().IsNil()) return RaiseNil(receiver, where);
  BuiltinContext context{context_.host, context_.args, builtinState_, nullptr};
  // Both forms share one signature; for an assignment, Assign has appended the new value as the
  // last argument.
  bool ok = (assign ? builtin.assign : builtin.call)(context, args, out);
  if (!ok) {
    // The built-in is not given the source location, so it is added to the exception it left in
    // the context before that becomes pending.
    context.raised->where = where;
    pending_ = std::move(context.raised);
  }
  return ok;
}

}  // namespace hostrun
