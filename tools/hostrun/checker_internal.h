// The checker behind Check (checker.h), shared by the files that implement
// it: checker.cc (names, scopes, types and routines), checker_statements.cc,
// checker_expressions.cc (values, operators and conversions) and
// checker_calls.cc (calls, members and the choice among overloads).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "host.h"
#include "overloads.h"
#include "source.h"
#include "types.h"
#include "value.h"
#include "vocabulary.h"

namespace hostrun::check {

using ast::Expr;
using ast::ExprPtr;
using ast::Op;

// Where an expression begins: the leftmost token of its text, as the parser
// found it (the checker's own nodes have no text: their place).
inline Location Start(const Expr &e) { return e.start.line ? e.start : e.where; }

// "; did you mean 'Exists'?", or nothing when no candidate is near.
std::string Suggestion(std::string_view name, const std::vector<std::string> &candidates);

// Every check returns false (or leaves a null) once it has reported an
// error; the statement it belongs to is then given up, and checking goes on
// with the next one.
class Checker {
 public:
  Checker(const Vocabulary &vocabulary, Diagnostics *errors) : vocabulary_(vocabulary), errors_(errors) {}

  // The routines' declarations first, so that any statement may call any
  // of them; then the program's body, then each routine's (which see the
  // constants of the top level, not its variables).
  void Run(ast::Program *program);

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

  const Named *Find(std::string_view name) const;

  // The slot of a variable, kBroken, kConstant, or -1 for none.
  int Lookup(std::string_view name) const {
    const Named *n = Find(name);
    return n ? n->slot : -1;
  }

  const ast::Routine *FindRoutine(std::string_view name, int *index) const;
  std::vector<std::string> VisibleNames() const;
  bool Unique(std::string_view name, Location where);

  // A new variable of the innermost scope, whose value goes when block ends
  // (none: when the routine or the program does).
  int Declare(std::string_view name, Location where, const Type &type, ast::Block *block);

  void DeclareBroken(std::string_view name);

  // A slot for the checker's own use, under no name a program can write.
  int Hidden(const Type &type, ast::Block *block);

  std::optional<Type> ResolveType(const ast::TypeRef &ref);
  std::optional<Type> ResolveType(const ast::TypeRef &ref, bool array);
  std::optional<std::string> ResolveExceptionClass(const ast::TypeRef &ref);

  // Expressions. Each check works on the node in place and may replace it
  // (a conversion wraps what it converts).

  static void Resolve(Expr *e, Op op, Type type) {
    e->op = op;
    e->type = std::move(type);
  }

  static ExprPtr Make(Op op, Type type, Location where);

  // Brings a checked expression to a type it converts to (checked by the caller).
  static void Coerce(ExprPtr *e, const Type &to);

  bool CoerceChecked(ExprPtr *e, const Type &to, Location where, std::string_view what);
  bool CheckValue(ExprPtr *e);
  bool CheckValueAs(ExprPtr *e, const Type &to, std::string_view what);
  bool CheckExpr(ExprPtr *slot);
  bool CheckName(Expr *e);
  bool CheckUnary(Expr *e);
  bool CheckBinary(Expr *e);

  // Two references can be compared when one could hold the other.
  bool Comparable(const Type &a, const Type &b) const;

  bool CheckIsA(Expr *e);
  bool CheckCondition(ExprPtr *e, std::string_view statement);

  // Calls, members, arrays and New.

  bool CheckCall(Expr *e);

  // Array(a, b, ...): of the first value's type (of the widest number, for
  // numbers), which the others must convert to.
  bool MakeArray(Expr *e, Location where, std::vector<ExprPtr> args);

  // array(index): e holds the array and the index.
  bool CheckIndex(Expr *e);

  // The members of arrays: Ubound, Count, LastIndex, Append, Add, Insert,
  // Remove, IndexOf. e holds the checked array.
  bool ArrayCall(Expr *e, std::string_view name, Location where, std::vector<ExprPtr> args);

  // A call of one of the program's routines. Arguments left out take their
  // defaults when the routine runs; a ByRef parameter takes a variable of
  // exactly its type, which gets the parameter's last value back.
  bool CallRoutine(Expr *e, int index, Location where, std::vector<ExprPtr> args);

  // The arguments of a call, checked one by one.
  bool CheckArguments(std::vector<ExprPtr> *args, std::vector<Argument> *described);

  // The receiver (when given) and the arguments of a resolved plugin call
  // become its operands, converted to the parameters' types.
  static void BindArguments(Expr *call, const hostemu::Signature &s, ExprPtr receiver, std::vector<ExprPtr> args);

  // The cost of calling a built-in with arguments of these types, or -1
  // with the reason in *why; optional parameters may be left out at the end.
  int BuiltinCost(const BuiltinSignature &s, const std::vector<Argument> &args, std::string *why) const;

  // The built-in whose parameters take the arguments at the lowest cost.
  bool CallBuiltin(Expr *e, const std::vector<const Builtin *> &candidates, std::string_view name, Location where,
                   ExprPtr receiver, std::vector<ExprPtr> args);

  bool CallMethod(Expr *e, const std::vector<MethodRef> &candidates, std::string_view name, Location where,
                  ExprPtr receiver, std::vector<ExprPtr> args);

  static BuiltinScope ScopeOf(const Type &t);
  bool HasBuiltinMembers(const Type &t) const;

  // object.name, or object.name(args) when args is given; e holds the
  // object as its first operand. The object may also name a class (shared
  // methods) or SpecialFolder and Args.
  bool CheckMember(Expr *e, const std::string &name, Location where, std::vector<ExprPtr> *args);

  bool CheckNew(Expr *e);

  // Statements. A statement that fails is reported and its block goes on;
  // the blocks inside it are checked all the same.

  void CheckBlock(ast::Block *block);

  // The statements of a block whose scope the caller opened.
  void CheckStatements(ast::Block *block);

  void CheckStatement(ast::Stmt *stmt, ast::Block *block);

  // A name is declared even when its initial value is wrong; one whose type
  // is unknown is declared broken. Without a type, the name takes its
  // value's.
  void CheckDim(ast::Stmt *stmt, ast::Block *block);

  // Const name [As T] = value: the value is a literal, a constant or one of
  // them negated, and it is known before the program runs.
  void CheckConst(ast::Stmt *stmt);

  // The value of a constant expression, if it is one.
  static std::optional<Value> Fold(const Expr &e);

  // target = value, or target op= value: then the value is the target's
  // current value (an Op::Current) with the operator and the value given.
  bool CheckAssign(ast::Stmt *stmt);

  bool CheckCallStatement(ast::Stmt *stmt);
  bool CheckPrint(ast::Stmt *stmt);
  void CheckIf(ast::Stmt *stmt);

  // While c ... Wend, and Do [While|Until c] ... Loop [While|Until c].
  void CheckConditionLoop(ast::Stmt *stmt);

  // For Each x [As T] In array: with As, x is the loop's own.
  void CheckForEach(ast::Stmt *stmt, ast::Block *block);

  // Select Case: the selector goes in a slot of its own, and each test
  // becomes a Boolean expression on it.
  void CheckSelect(ast::Stmt *stmt, ast::Block *block);

  // For with "As" declares its counter for the loop alone.
  void CheckFor(ast::Stmt *stmt, ast::Block *block);

  // The body of For and For Each, in a scope that holds the counter when
  // the loop declares it (of the type given; none: it is broken).
  void CheckCountedBody(ast::Stmt *stmt, ast::Block *block, const std::optional<Type> &type);

  // Exit and Continue name a loop that holds them (alone, the innermost);
  // Exit Sub and Exit Function, and Exit alone outside a loop, leave the
  // routine.
  bool CheckExit(ast::Stmt *stmt);

  // Raise e: an exception object.
  bool CheckRaise(ast::Stmt *stmt);

  // Return [value]: a Function's result; alone, it leaves a Sub or ends the program.
  bool CheckReturn(ast::Stmt *stmt);

  // Redim a(upper).
  bool CheckRedim(ast::Stmt *stmt);

  void CheckTry(ast::Stmt *stmt);

  // Routines. A routine's declaration gives its parameters the first slots
  // of its frame.
  void DeclareRoutine(ast::Routine *r);

  void CheckRoutine(ast::Routine *r);

  const Vocabulary &vocabulary_;
  Diagnostics *errors_;
  std::vector<std::vector<Named>> scopes_;
  std::vector<Named> constants_;  // the top level's, which the routines see too
  ast::Program *program_ = nullptr;
  const ast::Routine *routine_ = nullptr;  // the routine being checked
  std::vector<Type> slotTypes_;
  std::vector<ast::LoopKind> loops_;
};

}  // namespace hostrun::check
