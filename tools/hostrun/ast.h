// The syntax tree of a program, as the parser reads it. Names are resolved
// and types checked later, by the checker, which turns this into the
// program the interpreter runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "source.h"

namespace hostrun::ast {

struct TypeRef {
  std::string name;
  Location where;
};

enum class UnaryOp { Negate, Not };

enum class BinaryOp {
  Multiply, Divide, IntegerDivide, Modulo,
  Add, Subtract, Join,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Is,
  And, Or,
};

enum class ExprKind { Integer, String, Boolean, Nil, Name, Member, Call, Unary, Binary, IsA, New };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  ExprKind kind;
  Location where;
  int64_t number = 0;         // Integer: the value; Boolean: 0 or 1
  std::string text;           // String: the bytes; Name and Member: the name
  UnaryOp unary = UnaryOp::Negate;
  BinaryOp binary = BinaryOp::Add;
  ExprPtr operand;            // Member: the object; Call: the callee; Unary; IsA; Binary: the left side
  ExprPtr right;              // Binary: the right side
  std::vector<ExprPtr> args;  // Call, New
  TypeRef type;               // IsA, New
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

enum class StmtKind { Dim, Assign, Call, Print, If, While, For, Exit, Try };

enum class LoopKind { While, For };

// One name of a Dim: Dim name As Type [= init]; "As New T(args)" comes here
// as the type T with a New expression for init.
struct Declaration {
  std::string name;
  Location where;
  TypeRef type;
  ExprPtr init;
};

// If and ElseIf branches carry a condition; a final Else has none.
struct Branch {
  ExprPtr condition;
  Block body;
};

struct CatchClause {
  Location where;
  std::string name;              // empty: Catch without a variable
  std::optional<TypeRef> type;   // none: any exception
  Block body;
};

struct Stmt {
  StmtKind kind;
  Location where;
  std::vector<Declaration> declarations;  // Dim
  ExprPtr target;                         // Assign: where the value goes; For: the counter
  ExprPtr value;                          // Assign; Call: the call; While: the condition; For: the start
  ExprPtr limit;                          // For
  ExprPtr step;                           // For, when given
  std::optional<TypeRef> counterType;     // For i As Integer = ...
  std::vector<ExprPtr> items;             // Print
  std::vector<Branch> branches;           // If
  Block body;                             // While, For, Try
  std::vector<CatchClause> catches;       // Try
  LoopKind loop = LoopKind::While;        // Exit
};

struct Program {
  Block body;
};

}  // namespace hostrun::ast
