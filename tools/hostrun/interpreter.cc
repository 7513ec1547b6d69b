#include "interpreter.h"

#include <limits>
#include <new>

#include "host_values.h"
#include "text.h"

namespace hostrun {

using ast::BinaryOp;
using ast::Op;

Interpreter::Interpreter(const RunContext &context, const ast::Program &program)
    : context_(context), program_(program) {
  for (const Type &t : program.slotTypes) slots_.push_back(DefaultValue(t));
}

// The variables go before the host is asked what is still alive.
Interpreter::~Interpreter() = default;

Interpreter::Outcome Interpreter::Run() {
  Flow flow = RunBlock(program_.body);
  slots_.clear();
  if (flow == Flow::Raised) return Outcome::Uncaught;
  if (flow == Flow::Failed) return Outcome::Failed;
  if (flow == Flow::Halted) return Outcome::Stopped;
  return Outcome::Finished;
}

// Statements.

bool Interpreter::Continues() {
  if (!context_.stop) return true;
  stopCause_ = context_.stop->Step();
  return stopCause_ == StopCause::None;
}

Interpreter::Flow Interpreter::RunGuarded(const ast::Stmt &stmt) {
  try {
    return RunStatement(stmt);
  } catch (const std::bad_alloc &) {
    Raise("OutOfMemoryException", "out of memory", stmt.where);
    return Flow::Raised;
  }
}

// Each block entered (a loop's every pass) and each statement is a step;
// a stop unwinds the blocks, which release their variables.
Interpreter::Flow Interpreter::RunBlock(const ast::Block &block) {
  Flow flow = Continues() ? Flow::Next : Flow::Halted;
  for (size_t i = 0; flow == Flow::Next && i < block.statements.size(); ++i) {
    where_ = block.statements[i]->where;
    flow = Continues() ? RunGuarded(*block.statements[i]) : Flow::Halted;
  }
  for (int slot : block.slots) slots_[slot] = DefaultValue(program_.slotTypes[slot]);
  return flow;
}

Interpreter::Flow Interpreter::RunStatement(const ast::Stmt &stmt) {
  switch (stmt.kind) {
    case ast::StmtKind::Dim:
      for (const ast::Declaration &d : stmt.declarations) {
        Value v = DefaultValue(program_.slotTypes[d.slot]);
        if (d.init && !Eval(*d.init, &v)) return Stopped();
        slots_[d.slot] = std::move(v);
      }
      return Flow::Next;
    case ast::StmtKind::Assign:
      return Assign(stmt);
    case ast::StmtKind::Call: {
      Value ignored;
      return Eval(*stmt.value, &ignored) ? Flow::Next : Stopped();
    }
    case ast::StmtKind::Print:
      return Print(stmt);
    case ast::StmtKind::If:
      for (const ast::Branch &branch : stmt.branches) {
        if (branch.condition) {
          Value c;
          if (!Eval(*branch.condition, &c)) return Stopped();
          if (!c.number) continue;
        }
        return RunBlock(branch.body);
      }
      return Flow::Next;
    case ast::StmtKind::While:
      while (true) {
        Value c;
        if (!Eval(*stmt.value, &c)) return Stopped();
        if (!c.number) return Flow::Next;
        Flow flow = RunBlock(stmt.body);
        if (flow == Flow::ExitWhile) return Flow::Next;
        if (flow != Flow::Next) return flow;
      }
    case ast::StmtKind::For:
      return RunFor(stmt);
    case ast::StmtKind::Exit:
      return stmt.loop == ast::LoopKind::For ? Flow::ExitFor : Flow::ExitWhile;
    case ast::StmtKind::Try:
      return RunTry(stmt);
  }
  return Flow::Next;
}

// The start, end and step are taken once; the loop ends rather than let the
// counter wrap past the end of its type.
Interpreter::Flow Interpreter::RunFor(const ast::Stmt &stmt) {
  Value start, limit, step;
  if (!Eval(*stmt.value, &start) || !Eval(*stmt.limit, &limit) || !Eval(*stmt.step, &step)) return Stopped();
  const bool narrow = program_.slotTypes[stmt.slot].kind == TypeKind::Integer;
  const int64_t lowest = narrow ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int64_t>::min();
  const int64_t highest = narrow ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int64_t>::max();
  slots_[stmt.slot] = start;
  while (true) {
    int64_t n = slots_[stmt.slot].number;
    if (step.number >= 0 ? n > limit.number : n < limit.number) return Flow::Next;
    Flow flow = RunBlock(stmt.body);
    if (flow == Flow::ExitFor) return Flow::Next;
    if (flow != Flow::Next) return flow;
    n = slots_[stmt.slot].number;
    int64_t next;
    if (__builtin_add_overflow(n, step.number, &next) || next < lowest || next > highest) return Flow::Next;
    slots_[stmt.slot] = Value::Number(next);
  }
}

Interpreter::Flow Interpreter::RunTry(const ast::Stmt &stmt) {
  Flow flow = RunBlock(stmt.body);
  if (flow != Flow::Raised) return flow;
  for (const ast::CatchClause &c : stmt.catches) {
    if (!IsA(Value::Raised(pending_), c.className)) continue;
    std::shared_ptr<Exception> caught = std::move(pending_);
    pending_.reset();
    if (c.slot >= 0) slots_[c.slot] = Value::Raised(std::move(caught));
    return RunBlock(c.body);
  }
  return Flow::Raised;
}

// The target's operands (a receiver, a built-in's arguments) are taken
// before the value.
Interpreter::Flow Interpreter::Assign(const ast::Stmt &stmt) {
  const ast::Expr &target = *stmt.target;
  std::vector<Value> operands;
  if (target.op != Op::Variable && !EvalOperands(target, &operands)) return Stopped();
  Value value;
  if (!Eval(*stmt.value, &value)) return Stopped();
  switch (target.op) {
    case Op::Variable:
      slots_[target.slot] = std::move(value);
      return Flow::Next;
    case Op::GetProperty:
      return SetProperty(stmt, operands[0], value) ? Flow::Next : Stopped();
    case Op::CallBuiltin: {
      operands.push_back(std::move(value));
      Value ignored;
      return CallBuiltin(*target.builtin, true, std::move(operands), target.operands[0]->type, stmt.where, &ignored)
                 ? Flow::Next
                 : Stopped();
    }
    default:
      return Flow::Next;
  }
}

Interpreter::Flow Interpreter::Print(const ast::Stmt &stmt) {
  std::string line;
  for (size_t i = 0; i < stmt.items.size(); ++i) {
    Value v;
    if (!Eval(*stmt.items[i], &v)) return Stopped();
    if (i) line += '\t';
    switch (stmt.items[i]->type.kind) {
      case TypeKind::Boolean: line += v.number ? "True" : "False"; break;
      case TypeKind::String: line += v.bytes; break;
      default: line += std::to_string(v.number); break;
    }
  }
  context_.out << line << '\n';
  return Flow::Next;
}

// Expressions.

bool Interpreter::EvalOperands(const ast::Expr &e, std::vector<Value> *values) {
  for (const ast::ExprPtr &operand : e.operands) {
    Value v;
    if (!Eval(*operand, &v)) return false;
    values->push_back(std::move(v));
  }
  return true;
}

bool Interpreter::Eval(const ast::Expr &e, Value *out) {
  switch (e.op) {
    case Op::Constant:
      *out = e.constant;
      return true;
    case Op::Variable:
      *out = slots_[e.slot];
      return true;
    case Op::Convert:
      if (!Eval(*e.operands[0], out)) return false;
      if (e.type.kind == TypeKind::Integer) out->number = ToInteger(out->number);
      return true;
    case Op::Negate: {
      if (!Eval(*e.operands[0], out)) return false;
      uint64_t negated = 0 - static_cast<uint64_t>(out->number);
      out->number = e.type.kind == TypeKind::Integer ? ToInteger(static_cast<int64_t>(negated))
                                                      : static_cast<int64_t>(negated);
      return true;
    }
    case Op::Not:
      if (!Eval(*e.operands[0], out)) return false;
      out->number = e.type.kind == TypeKind::Boolean ? !out->number : ~out->number;
      return true;
    case Op::Arithmetic:
    case Op::Compare:
    case Op::Join:
    case Op::Identity: {
      Value a, b;
      if (!Eval(*e.operands[0], &a) || !Eval(*e.operands[1], &b)) return false;
      if (e.op == Op::Arithmetic) return Arithmetic(e, a, b, out);
      if (e.op == Op::Compare) {
        *out = Value::Number(Compare(e, a, b));
      } else if (e.op == Op::Join) {
        *out = Value::Text(a.bytes + b.bytes, JoinedEncoding(a.encoding, b.encoding));
      } else {
        *out = Value::Number(a.SameReference(b) != (e.binary == BinaryOp::NotEqual));
      }
      return true;
    }
    case Op::And:
    case Op::Or: {
      Value a;
      if (!Eval(*e.operands[0], &a)) return false;
      bool logical = e.type.kind == TypeKind::Boolean;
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
      Type receiver = e.operands.empty() ? Type() : e.operands[0]->type;
      return CallBuiltin(*e.builtin, false, std::move(args), receiver, e.where, out);
    }
    case Op::CallMethod:
      return CallMethod(e, out);
    case Op::GetProperty:
      return GetProperty(e, out);
    case Op::NewObject:
      return NewObject(e, out);
    case Op::Unchecked:
      break;
  }
  return true;
}

// Integer arithmetic wraps at the width of its type, as the host's does.
bool Interpreter::Arithmetic(const ast::Expr &e, const Value &a, const Value &b, Value *out) {
  const bool narrow = e.type.kind == TypeKind::Integer;
  const uint64_t x = static_cast<uint64_t>(a.number);
  const uint64_t y = static_cast<uint64_t>(b.number);
  int64_t result = 0;
  switch (e.binary) {
    case BinaryOp::Add: result = static_cast<int64_t>(x + y); break;
    case BinaryOp::Subtract: result = static_cast<int64_t>(x - y); break;
    case BinaryOp::Multiply: result = static_cast<int64_t>(x * y); break;
    case BinaryOp::Divide:
    case BinaryOp::IntegerDivide:
    case BinaryOp::Modulo: {
      if (b.number == 0) return Raise("RuntimeException", "division by zero", e.where);
      bool quotient = e.binary != BinaryOp::Modulo;
      if (b.number == -1) {
        // The one quotient that does not fit wraps; its remainder is 0.
        result = quotient ? static_cast<int64_t>(0 - x) : 0;
      } else {
        result = quotient ? a.number / b.number : a.number % b.number;
      }
      break;
    }
    default:
      break;
  }
  *out = Value::Number(narrow ? ToInteger(result) : result);
  return true;
}

bool Interpreter::Compare(const ast::Expr &e, const Value &a, const Value &b) {
  int order = e.operandType.kind == TypeKind::String ? CompareText(a.bytes, b.bytes)
                                                     : (a.number < b.number ? -1 : a.number > b.number ? 1 : 0);
  switch (e.binary) {
    case BinaryOp::Equal: return order == 0;
    case BinaryOp::NotEqual: return order != 0;
    case BinaryOp::Less: return order < 0;
    case BinaryOp::Greater: return order > 0;
    case BinaryOp::LessEqual: return order <= 0;
    case BinaryOp::GreaterEqual: return order >= 0;
    default: return false;
  }
}

bool Interpreter::IsA(const Value &v, const std::string &cls) const {
  if (v.exception) {
    return context_.vocabulary.IsA(v.exception->className, cls) ||
           (!v.exception->object.isNil() && context_.host.IsA(v.exception->object, cls));
  }
  return context_.host.IsA(v.handle, cls);
}

bool Interpreter::CallBuiltin(const Builtin &builtin, bool assign, std::vector<Value> args, const Type &receiver,
                              Location where, Value *out) {
  bool member = builtin.scope == BuiltinScope::FolderItem || builtin.scope == BuiltinScope::MemoryBlock ||
                builtin.scope == BuiltinScope::Exception;
  if (member && args.front().IsNil()) return RaiseNil(receiver, where);
  BuiltinContext context{context_.host, context_.args, nullptr};
  bool ok = (assign ? builtin.assign : builtin.call)(context, args, out);
  if (!ok) {
    context.raised->where = where;
    pending_ = std::move(context.raised);
  }
  return ok;
}

// Plugin members.

bool Interpreter::CallMethod(const ast::Expr &e, Value *out) {
  const MethodRef &method = e.method;
  const std::string &name = method.info->signature.name;
  std::vector<Value> values;
  if (!EvalOperands(e, &values)) return false;
  const size_t first = method.kind == MemberKind::Shared ? 0 : 1;
  const Value *receiver = first ? &values[0] : nullptr;
  if (method.kind == MemberKind::Instance && receiver->IsNil()) return RaiseNil(e.operands[0]->type, e.where);

  std::vector<hostemu::Value> args;
  std::string call = Describe(receiver, first ? e.operands[0]->type : Type::Class(method.owner), name) + "(";
  for (size_t i = first; i < values.size(); ++i) {
    args.push_back(ToHost(context_.host, values[i], e.operands[i]->type));
    if (i > first) call += ", ";
    call += ShowHost(context_.host, args.back());
  }
  call += ")";

  BeginCall(e.where, call);
  hostemu::CallResult result;
  // The host calls the declaration the checker chose, not one it would
  // choose for the values' run-time classes.
  switch (method.kind) {
    case MemberKind::Instance:
      result = context_.host.Call(receiver->handle, name, std::move(args), method.info);
      break;
    case MemberKind::Extension:
      result = context_.host.CallExtension(method.owner, receiver->handle, name, std::move(args), method.info);
      break;
    case MemberKind::Shared:
      result = context_.host.CallShared(method.owner, name, std::move(args), method.info);
      break;
  }
  EndCall(e.where, call, result, e.type, receiver);
  if (!Settle(result, e.where)) return false;

  for (size_t i = 0; i < e.byRefSlots.size(); ++i) {
    int slot = e.byRefSlots[i];
    if (slot >= 0 && i < result.args.size()) {
      slots_[slot] = FromHost(context_.host, result.args[i], program_.slotTypes[slot]);
    }
  }
  *out = FromHost(context_.host, result.value, e.type);
  return true;
}

bool Interpreter::GetProperty(const ast::Expr &e, Value *out) {
  Value receiver;
  if (!Eval(*e.operands[0], &receiver)) return false;
  if (receiver.IsNil()) return RaiseNil(e.operands[0]->type, e.where);
  const hostemu::PropertyInfo &p = *e.property.info;
  bool traced = p.getter != REALstandardGetter;
  std::string call = Describe(&receiver, e.operands[0]->type, p.name);
  if (traced) BeginCall(e.where, call);
  hostemu::CallResult result = context_.host.Get(receiver.handle, p.name);
  if (traced) EndCall(e.where, call, result, e.type, &receiver);
  if (!Settle(result, e.where)) return false;
  *out = FromHost(context_.host, result.value, e.type);
  return true;
}

bool Interpreter::SetProperty(const ast::Stmt &stmt, const Value &receiver, const Value &value) {
  const ast::Expr &target = *stmt.target;
  const Type &receiverType = target.operands[0]->type;
  if (receiver.IsNil()) return RaiseNil(receiverType, stmt.where);
  const hostemu::PropertyInfo &p = *target.property.info;
  hostemu::Value v = ToHost(context_.host, value, FromHost(p.type));
  bool traced = p.setter != REALstandardSetter;
  std::string call = Describe(&receiver, receiverType, p.name) + " = " + ShowHost(context_.host, v);
  if (traced) BeginCall(stmt.where, call);
  hostemu::CallResult result = context_.host.Set(receiver.handle, p.name, std::move(v));
  if (traced) EndCall(stmt.where, call, result, Type(), &receiver);
  return Settle(result, stmt.where);
}

bool Interpreter::NewObject(const ast::Expr &e, Value *out) {
  hostemu::Value object = context_.host.NewInstance(e.className);
  if (object.isNil()) return Raise("OutOfMemoryException", "no " + e.className + " could be made", e.where);
  *out = Value::Reference(std::move(object));
  return true;
}

// Outcomes and exceptions.

bool Interpreter::Settle(const hostemu::CallResult &result, Location where) {
  if (!result.error.empty()) {
    failure_ = {where, result.error};
    return false;
  }
  if (result.exception) {
    auto e = std::make_shared<Exception>();
    e->className = result.exception->className;
    e->message = result.exception->message.value_or("");
    e->errorNumber = result.exception->errorNumber;
    e->object = result.exception->object;
    e->where = where;
    pending_ = std::move(e);
    return false;
  }
  return true;
}

bool Interpreter::Raise(std::string className, std::string message, Location where) {
  auto e = std::make_shared<Exception>();
  e->className = std::move(className);
  e->message = std::move(message);
  e->where = where;
  pending_ = std::move(e);
  return false;
}

bool Interpreter::RaiseNil(const Type &type, Location where) {
  return Raise("NilObjectException", "the " + TypeName(type) + " is Nil", where);
}

// The trace and the progress line.

std::string Interpreter::Describe(const Value *receiver, const Type &type, const std::string &member) const {
  std::string cls = TypeName(type);
  if (receiver && type.kind == TypeKind::Object && !receiver->handle.isNil()) {
    cls = context_.host.ClassOf(receiver->handle);
  }
  return cls + "." + member;
}

void Interpreter::BeginCall(Location where, const std::string &call) {
  if (context_.progress) context_.progress->Begin(context_.fileName + ":" + std::to_string(where.line) + ": " + call);
}

// One line per call: what was called with what, what came back, and the
// receiver's properties that the host itself keeps (the stream's Lasterror),
// read through the host's standard accessor, which does not call the plugin.
void Interpreter::EndCall(Location where, const std::string &call, const hostemu::CallResult &result,
                          const Type &resultType, const Value *receiver) {
  if (context_.progress) context_.progress->End(BytesCarried(context_.host, result));
  if (!context_.trace) return;
  std::string line = context_.fileName + ":" + std::to_string(where.line) + ": trace: " + call;
  if (result.exception) {
    line += " -> " + result.exception->className + ": " + result.exception->message.value_or("");
  } else if (!result.error.empty()) {
    line += " -> refused: " + result.error;
  } else if (resultType.kind != TypeKind::None) {
    line += " -> " + ShowHost(context_.host, result.value);
  }
  if (receiver && receiver->handle.kind() == hostemu::Kind::Object && !receiver->handle.isNil()) {
    for (const hostemu::ClassInfo *c = context_.host.FindClass(context_.host.ClassOf(receiver->handle)); c;
         c = c->super) {
      for (const hostemu::PropertyInfo &p : c->properties) {
        if (p.getter != REALstandardGetter) continue;
        line += "; " + p.name + "=" + ShowHost(context_.host, context_.host.Get(receiver->handle, p.name).value);
      }
    }
  }
  *context_.trace << line << '\n';
}

}  // namespace hostrun
