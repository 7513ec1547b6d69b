// Runs a checked program against the host: statements in order, exceptions
// raised by the plugin or by built-ins passed up to the nearest Try that
// catches them.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "host.h"
#include "progress.h"
#include "source.h"
#include "stop.h"
#include "value.h"
#include "vocabulary.h"

namespace hostrun {

struct RunContext {
  hostemu::Host &host;
  const Vocabulary &vocabulary;
  std::string fileName;  // for the trace
  const std::vector<std::string> &args;
  std::ostream &out;              // Print
  std::ostream *trace = nullptr;  // each call into the plugin, when given
  Progress *progress = nullptr;   // the progress line, when given
  StopCheck *stop = nullptr;      // signals and limits, looked at between statements
};

class Interpreter {
 public:
  enum class Outcome { Finished, Uncaught, Failed, Stopped };

  Interpreter(const RunContext &context, const ast::Program &program);
  ~Interpreter();

  Outcome Run();
  // After Finished: the status Quit gave, else 0.
  int exitStatus() const { return exitStatus_; }
  // After Uncaught: the exception no Try caught.
  const Exception &uncaught() const { return *pending_; }
  // After Failed: what the host refused at run time.
  const Diagnostic &failure() const { return failure_; }
  // After Stopped: why. Where the program is (or stopped): the statement it runs.
  StopCause stopCause() const { return stopCause_; }
  Location where() const { return where_; }

 private:
  // How a statement ends: on to the next, or out of loops (exitLoop_ says
  // which), the routine, the program, up to a Try, or stopped from outside.
  enum class Flow { Next, Exit, Continue, Return, Quit, Raised, Failed, Halted };

  // One step, for the stop check; false when the run must stop.
  bool Continues();
  // A statement, with running out of memory raised as OutOfMemoryException.
  Flow RunGuarded(const ast::Stmt &stmt);

  // Statements (interpreter.cc).
  Flow RunBlock(const ast::Block &block);
  Flow RunStatement(const ast::Stmt &stmt);
  Flow RunDim(const ast::Stmt &stmt);
  Flow RunLoopBody(const ast::Block &body, ast::LoopKind loop, bool *done);
  Flow RunConditionLoop(const ast::Stmt &stmt);
  Flow RunFor(const ast::Stmt &stmt);
  Flow RunForEach(const ast::Stmt &stmt);
  Flow RunSelect(const ast::Stmt &stmt);
  Flow RunTry(const ast::Stmt &stmt);
  Flow RunRaise(const ast::Stmt &stmt);
  Flow RunRedim(const ast::Stmt &stmt);
  bool Resize(const Value &array, int64_t last, const Type &element, Location where);
  Flow Assign(const ast::Stmt &stmt);
  Flow Print(const ast::Stmt &stmt);
  bool CallRoutine(const ast::Expr &e, Value *out);

  // Expressions (expressions.cc). Each evaluation gives false when it
  // raised or failed; Stopped() tells which.
  bool Eval(const ast::Expr &e, Value *out);
  bool EvalOperands(const ast::Expr &e, std::vector<Value> *values);
  bool Arithmetic(const ast::Expr &e, const Value &a, const Value &b, Value *out);
  bool Compare(const ast::Expr &e, const Value &a, const Value &b);
  bool IsA(const Value &v, const std::string &cls) const;
  bool CallBuiltin(const Builtin &builtin, bool assign, std::vector<Value> args, const Type &receiver, Location where,
                   Value *out);
  // The element an index names, or an OutOfBoundsException.
  Value *Element(const Value &array, const Value &index, Location where);
  bool ArrayMember(const ast::Expr &e, Value *out);
  // The value a target of an assignment holds now, for a compound assignment.
  bool TargetValue(const ast::Expr &target, const std::vector<Value> &operands, Value *out);

  // Plugin members (plugin_calls.cc).
  bool CallMethod(const ast::Expr &e, Value *out);
  bool GetProperty(const ast::Expr &e, Value *out);
  bool GetPropertyOf(const ast::Expr &e, const Value &receiver, Value *out);
  bool SetProperty(const ast::Stmt &stmt, const Value &receiver, const Value &value);
  bool NewObject(const ast::Expr &e, Value *out);

  // The outcome of a call through the host: its exception raised, its error
  // a failure.
  bool Settle(const hostemu::CallResult &result, Location where);
  // Raises an exception of the language from hostrun's own code.
  bool Raise(std::string className, std::string message, Location where);
  bool RaiseNil(const Type &type, Location where);
  Flow Stopped() const {
    return halted_ ? Flow::Halted : quitting_ ? Flow::Quit : pending_ ? Flow::Raised : Flow::Failed;
  }

  // --trace and --progress around a call into the plugin.
  std::string Describe(const Value *receiver, const Type &type, const std::string &member) const;
  void BeginCall(Location where, const std::string &call);
  void EndCall(Location where, const std::string &call, const hostemu::CallResult &result, const Type &resultType,
               const Value *receiver);

  const RunContext &context_;
  const ast::Program &program_;
  // The frame of the routine running (or the program's body): its
  // variables, and their types.
  std::vector<Value> slots_;
  BuiltinState builtinState_;
  const std::vector<Type> *slotTypes_;
  std::shared_ptr<Exception> pending_;
  Diagnostic failure_;
  StopCause stopCause_ = StopCause::None;
  Location where_;
  bool halted_ = false;                           // a stop inside a routine: every evaluation stops
  ast::LoopKind exitLoop_ = ast::LoopKind::None;  // for Flow::Exit and Flow::Continue
  Value returned_;                                // for Flow::Return from a Function
  int exitStatus_ = 0;                            // for Flow::Quit
  bool quitting_ = false;                         // Quit ran inside a routine: every evaluation stops
  Value current_;                                 // Op::Current
  const char *stackFloor_ = nullptr;              // below it, a call raises StackOverflowException
};

}  // namespace hostrun
