#include "interpreter.h"

#include <pthread.h>

#include <new>
#include <stdexcept>

#include "numbers.h"

namespace hostrun {

using ast::LoopKind;
using ast::Op;
using ast::StmtKind;

namespace {

// Room left on the stack for the deepest statement and expression the
// parser lets through, and for a call into the plugin, under the sanitizers too.
constexpr size_t kStackReserve = 1 << 20;

// The lowest address the running thread's stack may reach before a routine
// call is refused.
const char *StackFloor() {
  pthread_attr_t attr;
  void *base = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  if (size <= 2 * kStackReserve) return nullptr;
  return static_cast<const char *>(base) + kStackReserve;
}

}  // namespace

Interpreter::Interpreter(const RunContext &context, const ast::Program &program)
    : context_(context), program_(program), slotTypes_(&program.slotTypes) {
  for (const Type &t : program.slotTypes) slots_.push_back(DefaultValue(t));
}

// The variables go before the host is asked what is still alive.
Interpreter::~Interpreter() = default;

Interpreter::Outcome Interpreter::Run() {
  stackFloor_ = StackFloor();
  Flow flow = RunBlock(program_.body);
  slots_.clear();
  current_ = {};
  returned_ = {};
  builtinState_.byteOrders.clear();
  if (flow == Flow::Raised) return Outcome::Uncaught;
  if (flow == Flow::Failed) return Outcome::Failed;
  if (flow == Flow::Halted) return Outcome::Stopped;
  return Outcome::Finished;  // also after Quit and a Return at the top level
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
  } catch (const std::length_error &) {
    // A string or an array longer than any the library can hold.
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
  for (int slot : block.slots) slots_[slot] = DefaultValue((*slotTypes_)[slot]);
  return flow;
}

Interpreter::Flow Interpreter::RunStatement(const ast::Stmt &stmt) {
  switch (stmt.kind) {
    case StmtKind::Dim: return RunDim(stmt);
    case StmtKind::Const: return Flow::Next;
    case StmtKind::Assign: return Assign(stmt);
    case StmtKind::Call: {
      Value ignored;
      return Eval(*stmt.value, &ignored) ? Flow::Next : Stopped();
    }
    case StmtKind::Print: return Print(stmt);
    case StmtKind::If:
      for (const ast::Branch &branch : stmt.branches) {
        if (branch.condition) {
          Value c;
          if (!Eval(*branch.condition, &c)) return Stopped();
          if (!c.number) continue;
        }
        return RunBlock(branch.body);
      }
      return Flow::Next;
    case StmtKind::While:
    case StmtKind::Do: return RunConditionLoop(stmt);
    case StmtKind::For: return RunFor(stmt);
    case StmtKind::ForEach: return RunForEach(stmt);
    case StmtKind::Select: return RunSelect(stmt);
    case StmtKind::Exit:
    case StmtKind::Continue:
      exitLoop_ = stmt.loop;
      if (stmt.loop == LoopKind::Routine) return Flow::Return;
      return stmt.kind == StmtKind::Exit ? Flow::Exit : Flow::Continue;
    case StmtKind::Try: return RunTry(stmt);
    case StmtKind::Raise: return RunRaise(stmt);
    case StmtKind::Return:
      returned_ = {};
      if (stmt.value && !Eval(*stmt.value, &returned_)) return Stopped();
      return Flow::Return;
    case StmtKind::Redim: return RunRedim(stmt);
    case StmtKind::Quit: {
      Value status;
      if (stmt.value && !Eval(*stmt.value, &status)) return Stopped();
      exitStatus_ = static_cast<int>(status.number);
      return Flow::Quit;
    }
  }
  return Flow::Next;
}

// An array declared with an upper bound n holds n + 1 elements.
Interpreter::Flow Interpreter::RunDim(const ast::Stmt &stmt) {
  for (const ast::Declaration &d : stmt.declarations) {
    const Type &type = (*slotTypes_)[d.slot];
    Value v = DefaultValue(type);
    if (d.init && !Eval(*d.init, &v)) return Stopped();
    if (d.bound) {
      Value bound;
      if (!Eval(*d.bound, &bound)) return Stopped();
      if (!Resize(v, bound.number, *type.element, d.where)) return Flow::Raised;
    }
    slots_[d.slot] = std::move(v);
  }
  return Flow::Next;
}

// One pass of a loop's body; *done when the loop is to end with the flow
// given (Next for an Exit of this loop).
Interpreter::Flow Interpreter::RunLoopBody(const ast::Block &body, LoopKind loop, bool *done) {
  Flow flow = RunBlock(body);
  *done = true;
  if ((flow == Flow::Exit || flow == Flow::Continue) && exitLoop_ == loop) {
    *done = flow == Flow::Exit;
    return Flow::Next;
  }
  *done = flow != Flow::Next;
  return flow;
}

// While c ... Wend; Do [While|Until c] ... Loop [While|Until c].
Interpreter::Flow Interpreter::RunConditionLoop(const ast::Stmt &stmt) {
  const LoopKind loop = stmt.kind == StmtKind::While ? LoopKind::While : LoopKind::Do;
  auto holds = [&](bool *go) {
    Value c;
    if (!Eval(*stmt.value, &c)) return false;
    *go = (c.number != 0) != stmt.until;
    return true;
  };
  while (true) {
    bool go = true;
    if (stmt.value && !stmt.testAtEnd && !holds(&go)) return Stopped();
    if (!go) return Flow::Next;
    bool done;
    Flow flow = RunLoopBody(stmt.body, loop, &done);
    if (done) return flow;
    if (stmt.value && stmt.testAtEnd && !holds(&go)) return Stopped();
    if (!go) return Flow::Next;
  }
}

namespace {

// Whether an integer counter is past its limit, by the order of its type.
bool Past(const Value &counter, const Value &limit, bool up, const Type &t) {
  if (t.kind == TypeKind::UInt64) {
    auto n = static_cast<uint64_t>(counter.number), l = static_cast<uint64_t>(limit.number);
    return up ? n > l : n < l;
  }
  return up ? counter.number > limit.number : counter.number < limit.number;
}

// The next value of an integer counter; false when it would leave its type.
bool Advance(const Value &counter, const Value &step, const Type &t, int64_t *next) {
  if (t.kind == TypeKind::UInt64) {
    uint64_t n;
    if (__builtin_add_overflow(static_cast<uint64_t>(counter.number), static_cast<uint64_t>(step.number), &n)) {
      return false;
    }
    *next = static_cast<int64_t>(n);
    return true;
  }
  if (__builtin_add_overflow(counter.number, step.number, next)) return false;
  return BitsOf(t) == 64 || WrapInteger(*next, t) == *next;
}

}  // namespace

// The start, end and step are taken once; an integer loop ends rather than
// let its counter wrap past the end of its type. The step of an unsigned
// counter is of its type too, so such a loop counts up.
Interpreter::Flow Interpreter::RunFor(const ast::Stmt &stmt) {
  Value start, limit, step;
  if (!Eval(*stmt.value, &start) || !Eval(*stmt.limit, &limit) || !Eval(*stmt.step, &step)) return Stopped();
  const Type &type = stmt.target->type;
  const bool real = IsFloat(type);
  const bool up = real ? step.real >= 0 : IsUnsigned(type) || step.number >= 0;
  slots_[stmt.slot] = start;
  while (true) {
    const Value &counter = slots_[stmt.slot];
    if (real ? (up ? counter.real > limit.real : counter.real < limit.real) : Past(counter, limit, up, type)) {
      return Flow::Next;
    }
    bool done;
    Flow flow = RunLoopBody(stmt.body, LoopKind::For, &done);
    if (done) return flow;
    if (real) {
      slots_[stmt.slot] = ConvertNumber(Value::Real(slots_[stmt.slot].real + step.real), type, type);
      continue;
    }
    int64_t next;
    if (!Advance(slots_[stmt.slot], step, type, &next)) return Flow::Next;
    slots_[stmt.slot] = Value::Number(next);
  }
}

// The elements in order, as the array holds them when each is reached.
Interpreter::Flow Interpreter::RunForEach(const ast::Stmt &stmt) {
  Value array;
  if (!Eval(*stmt.value, &array)) return Stopped();
  const Type &element = *stmt.value->type.element;
  const Type &type = stmt.target->type;
  for (size_t i = 0; i < array.elements->size(); ++i) {
    const Value &v = (*array.elements)[i];
    slots_[stmt.slot] = IsNumeric(type) ? ConvertNumber(v, element, type) : v;
    bool done;
    Flow flow = RunLoopBody(stmt.body, LoopKind::For, &done);
    if (done) return flow;
  }
  return Flow::Next;
}

// The first Case with a test that holds runs; Case Else when none does.
Interpreter::Flow Interpreter::RunSelect(const ast::Stmt &stmt) {
  if (!Eval(*stmt.value, &slots_[stmt.slot])) return Stopped();
  for (const ast::CaseClause &c : stmt.cases) {
    bool chosen = c.tests.empty();
    for (const ast::CaseTest &t : c.tests) {
      Value holds;
      if (!Eval(*t.check, &holds)) return Stopped();
      if (holds.number) {
        chosen = true;
        break;
      }
    }
    if (chosen) return RunBlock(c.body);
  }
  return Flow::Next;
}

// A Catch that fits takes the exception; Finally runs however the rest
// ended (but for Quit, which ends the program at once), and what it does
// itself (an exception, a Return) goes before that.
Interpreter::Flow Interpreter::RunTry(const ast::Stmt &stmt) {
  Flow flow = RunBlock(stmt.body);
  if (flow == Flow::Raised) {
    for (const ast::CatchClause &c : stmt.catches) {
      if (!IsA(Value::Raised(pending_), c.className)) continue;
      std::shared_ptr<Exception> caught = std::move(pending_);
      pending_.reset();
      if (c.slot >= 0) slots_[c.slot] = Value::Raised(std::move(caught));
      flow = RunBlock(c.body);
      break;
    }
  }
  if (!stmt.finally || flow == Flow::Failed || flow == Flow::Quit || flow == Flow::Halted) return flow;
  std::shared_ptr<Exception> pending = std::move(pending_);
  pending_.reset();
  const LoopKind loop = exitLoop_;
  Value returned = returned_;
  Flow after = RunBlock(*stmt.finally);
  if (after != Flow::Next) return after;
  pending_ = std::move(pending);
  exitLoop_ = loop;
  returned_ = std::move(returned);
  return flow;
}

// The exception raised is the object itself, so that a Catch gets the very
// object (e Is the one made).
Interpreter::Flow Interpreter::RunRaise(const ast::Stmt &stmt) {
  Value e;
  if (!Eval(*stmt.value, &e)) return Stopped();
  if (e.IsNil()) {
    RaiseNil(stmt.value->type, stmt.where);
    return Flow::Raised;
  }
  if (!e.exception) {
    // An exception class the plugin registered: its object carries it.
    auto raised = std::make_shared<Exception>();
    raised->className = context_.host.ClassOf(e.handle);
    raised->object = e.handle;
    e.exception = std::move(raised);
  }
  e.exception->where = stmt.where;
  pending_ = e.exception;
  return Flow::Raised;
}

Interpreter::Flow Interpreter::RunRedim(const ast::Stmt &stmt) {
  Value array, bound;
  if (!Eval(*stmt.target, &array) || !Eval(*stmt.limit, &bound)) return Stopped();
  return Resize(array, bound.number, *stmt.target->type.element, stmt.where) ? Flow::Next : Flow::Raised;
}

// An array ending at index `last` (-1: empty); what fits stays.
bool Interpreter::Resize(const Value &array, int64_t last, const Type &element, Location where) {
  if (last < -1) return Raise("OutOfBoundsException", "an array cannot end at " + std::to_string(last), where);
  if (last >= 0 && static_cast<uint64_t>(last) >= array.elements->max_size()) {
    return Raise("OutOfMemoryException", "an array of " + std::to_string(last) + " elements and one more", where);
  }
  array.elements->resize(static_cast<size_t>(last + 1), DefaultValue(element));
  return true;
}

// The target's operands (a receiver, a built-in's arguments, an array and
// its index) are taken once, before the value.
Interpreter::Flow Interpreter::Assign(const ast::Stmt &stmt) {
  const ast::Expr &target = *stmt.target;
  std::vector<Value> operands;
  if (target.op != Op::Variable && !EvalOperands(target, &operands)) return Stopped();
  if (stmt.compound && !TargetValue(target, operands, &current_)) return Stopped();
  Value value;
  if (!Eval(*stmt.value, &value)) return Stopped();
  switch (target.op) {
    case Op::Variable: slots_[target.slot] = std::move(value); return Flow::Next;
    case Op::Index: {
      Value *element = Element(operands[0], operands[1], target.where);
      if (!element) return Flow::Raised;
      *element = std::move(value);
      return Flow::Next;
    }
    case Op::GetProperty: return SetProperty(stmt, operands[0], value) ? Flow::Next : Stopped();
    case Op::CallBuiltin: {
      operands.push_back(std::move(value));
      Value ignored;
      return CallBuiltin(*target.builtin, true, std::move(operands), target.operands[0]->type, stmt.where, &ignored)
                 ? Flow::Next
                 : Stopped();
    }
    default: return Flow::Next;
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
      default: line += NumberText(v, stmt.items[i]->type); break;
    }
  }
  context_.out << line << '\n';
  return Flow::Next;
}

// A routine runs in a frame of its own: its parameters first, those left
// out taking their defaults; ByRef parameters give their last values back
// to the caller's variables. A call that would take the stack past its
// floor raises StackOverflowException instead.
bool Interpreter::CallRoutine(const ast::Expr &e, Value *out) {
  const char *here = static_cast<const char *>(__builtin_frame_address(0));
  if (stackFloor_ && here < stackFloor_) {
    return Raise("StackOverflowException", "the calls of " + program_.routines[e.routine].name + " go too deep",
                 e.where);
  }
  const ast::Routine &r = program_.routines[static_cast<size_t>(e.routine)];
  std::vector<Value> args;
  if (!EvalOperands(e, &args)) return false;
  std::vector<Value> frame;
  frame.reserve(r.slotTypes.size());
  for (const Type &t : r.slotTypes) frame.push_back(DefaultValue(t));
  for (size_t i = 0; i < args.size(); ++i) frame[r.params[i].slot] = std::move(args[i]);

  Flow flow;
  {
    // The caller's frame comes back however the call ends, an exception of
    // C++ (running out of memory) included.
    struct FrameSwap {
      Interpreter &in;
      std::vector<Value> &frame;
      const std::vector<Type> *callerTypes;
      ~FrameSwap() {
        in.slotTypes_ = callerTypes;
        std::swap(in.slots_, frame);
      }
    } swap{*this, frame, slotTypes_};
    std::swap(slots_, frame);
    slotTypes_ = &r.slotTypes;
    bool ok = true;
    for (size_t i = e.operands.size(); ok && i < r.params.size(); ++i) {
      if (r.params[i].defaultValue) ok = Eval(*r.params[i].defaultValue, &slots_[r.params[i].slot]);
    }
    flow = ok ? RunBlock(r.body) : Stopped();
  }

  if (flow == Flow::Halted) halted_ = true;
  if (flow == Flow::Raised || flow == Flow::Failed || flow == Flow::Halted) return false;
  for (size_t i = 0; i < e.byRefSlots.size(); ++i) {
    if (e.byRefSlots[i] >= 0) slots_[e.byRefSlots[i]] = std::move(frame[r.params[i].slot]);
  }
  if (flow == Flow::Quit) {
    quitting_ = true;
    return false;
  }
  *out = flow == Flow::Return && r.function ? std::move(returned_) : DefaultValue(r.resultType);
  returned_ = {};
  return true;
}

}  // namespace hostrun
