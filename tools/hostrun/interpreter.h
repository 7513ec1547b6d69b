// Runs a checked program against the host: statements in order, exceptions
// raised by the plugin or by built-ins passed up to the nearest Try that
// catches them.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "builtins.h"
#include "host.h"
#include "ast.h"
#include "progress.h"
#include "source.h"
#include "stop.h"
#include "value.h"
#include "vocabulary.h"

namespace hostrun {

struct RunContext {
  hostemu::Host &host;
  const Vocabulary &vocabulary;
  std::string fileName;                // for the trace
  const std::vector<std::string> &args;
  std::ostream &out;                   // Print
  std::ostream *trace = nullptr;       // each call into the plugin, when given
  Progress *progress = nullptr;        // the progress line, when given
  StopCheck *stop = nullptr;           // signals and limits, looked at between statements
};

class Interpreter {
 public:
  enum class Outcome { Finished, Uncaught, Failed, Stopped };

  Interpreter(const RunContext &context, const ast::Program &program);
  ~Interpreter();

  Outcome Run();
  // After Uncaught: the exception no Try caught.
  const Exception &uncaught() const { return *pending_; }
  // After Failed: what the host refused at run time.
  const Diagnostic &failure() const { return failure_; }
  // After Stopped: why. Where the program is (or stopped): the statement it runs.
  StopCause stopCause() const { return stopCause_; }
  Location where() const { return where_; }

 private:
  enum class Flow { Next, ExitWhile, ExitFor, Raised, Failed, Halted };

  // One step, for the stop check; false when the run must stop.
  bool Continues();
  // A statement, with running out of memory raised as OutOfMemoryException.
  Flow RunGuarded(const ast::Stmt &stmt);

  Flow RunBlock(const ast::Block &block);
  Flow RunStatement(const ast::Stmt &stmt);
  Flow RunFor(const ast::Stmt &stmt);
  Flow RunTry(const ast::Stmt &stmt);
  Flow Assign(const ast::Stmt &stmt);
  Flow Print(const ast::Stmt &stmt);

  // Each evaluation gives false when it raised or failed; Stopped() tells which.
  bool Eval(const ast::Expr &e, Value *out);
  bool EvalOperands(const ast::Expr &e, std::vector<Value> *values);
  bool Arithmetic(const ast::Expr &e, const Value &a, const Value &b, Value *out);
  bool Compare(const ast::Expr &e, const Value &a, const Value &b);
  bool IsA(const Value &v, const std::string &cls) const;
  bool CallBuiltin(const Builtin &builtin, bool assign, std::vector<Value> args, const Type &receiver, Location where,
                   Value *out);
  bool CallMethod(const ast::Expr &e, Value *out);
  bool GetProperty(const ast::Expr &e, Value *out);
  bool SetProperty(const ast::Stmt &stmt, const Value &receiver, const Value &value);
  bool NewObject(const ast::Expr &e, Value *out);

  // The outcome of a call through the host: its exception raised, its error
  // a failure.
  bool Settle(const hostemu::CallResult &result, Location where);
  bool Raise(std::string className, std::string message, Location where);
  bool RaiseNil(const Type &type, Location where);
  Flow Stopped() const { return pending_ ? Flow::Raised : Flow::Failed; }

  // --trace and --progress around a call into the plugin.
  std::string Describe(const Value *receiver, const Type &type, const std::string &member) const;
  void BeginCall(Location where, const std::string &call);
  void EndCall(Location where, const std::string &call, const hostemu::CallResult &result, const Type &resultType,
               const Value *receiver);

  const RunContext &context_;
  const ast::Program &program_;
  std::vector<Value> slots_;
  std::shared_ptr<Exception> pending_;
  Diagnostic failure_;
  StopCause stopCause_ = StopCause::None;
  Location where_;
};

}  // namespace hostrun
