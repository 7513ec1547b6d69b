// The syntax tree of a program: what the parser read, and, once the checker
// has been over it, what each part means. The checker resolves every name
// to a variable slot, a built-in or a registered member, gives every
// expression its type and wraps the conversions it needs; the interpreter
// runs the checked tree.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builtins.h"
#include "source.h"
#include "types.h"
#include "value.h"
#include "vocabulary.h"

namespace hostrun::ast {

struct TypeRef {
  std::string name;
  Location where;
};

enum class UnaryOp { Negate, Not };

enum class BinaryOp {
  Power,
  Multiply, Divide, IntegerDivide, Modulo,
  Add, Subtract, Join,
  Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Is,
  And, Or, Xor,
};

// How an expression is written.
enum class ExprKind { Integer, Real, String, Boolean, Nil, Name, Member, Call, Unary, Binary, IsA, New };

// What the checker found an expression to do.
enum class Op {
  Unchecked,
  Constant,     // constant
  Variable,     // slot
  Convert,      // operands[0] brought to `type`
  Negate,       // operands[0]
  Not,          // operands[0]: logical for Boolean, bitwise for integers
  Arithmetic,   // binary on two operands of `type`
  Compare,      // binary on two operands of `operandType`; the result is Boolean
  Join,         // two strings
  And,          // Boolean: operands[1] only when operands[0] is true; integers: bitwise
  Or,           // Boolean: operands[1] only when operands[0] is false; integers: bitwise
  Identity,     // Is, and = or <> between references; binary is Is, Equal or NotEqual
  IsA,          // operands[0] IsA className
  CallBuiltin,  // builtin with operands (the receiver first for members)
  CallMethod,   // method with operands (the receiver first for instance and extension methods)
  GetProperty,  // property of operands[0]
  NewObject,    // className
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  // As written. operands: Member [object]; Call [callee, arguments...];
  // Unary [operand]; Binary [left, right]; IsA [object]; New [arguments...].
  ExprKind kind = ExprKind::Integer;
  Location where;
  int64_t number = 0;   // Integer; Boolean: 0 or 1
  double real = 0;      // Real
  std::string text;     // String: the bytes; Name and Member: the name
  UnaryOp unary = UnaryOp::Negate;
  BinaryOp binary = BinaryOp::Add;
  TypeRef typeName;     // IsA, New
  std::vector<ExprPtr> operands;
  int height = 1;       // the longest path to a leaf, which the parser bounds

  // As checked; operands are then those of op.
  Op op = Op::Unchecked;
  Type type;
  Value constant;
  int slot = -1;
  Type operandType;
  std::string className;
  const Builtin *builtin = nullptr;
  MethodRef method;
  PropertyRef property;
  std::vector<int> byRefSlots;  // CallMethod: per argument, the slot that takes a ByRef result, or -1
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

// A block owns the variables declared in it: they go when it ends.
struct Block {
  std::vector<StmtPtr> statements;
  std::vector<int> slots;  // checked
};

enum class StmtKind { Dim, Assign, Call, Print, If, While, For, Exit, Try };

enum class LoopKind { While, For };

// One name of a Dim: Dim name As Type [= init]; "As New T(args)" comes here
// as the type T with a New expression for init.
struct Declaration {
  std::string name;
  Location where;
  TypeRef type;
  ExprPtr init;
  int slot = -1;  // checked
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
  int slot = -1;                 // checked: the exception's variable, or -1
  std::string className;         // checked: the class it catches
};

struct Stmt {
  StmtKind kind = StmtKind::Call;
  Location where;
  std::vector<Declaration> declarations;  // Dim
  // Assign: where the value goes, checked as Variable, GetProperty or a
  // CallBuiltin of a built-in that can be assigned; For: the counter.
  ExprPtr target;
  ExprPtr value;                          // Assign; Call: the call; While: the condition; For: the start
  ExprPtr limit;                          // For
  ExprPtr step;                           // For; the checker puts in 1 when none is written
  std::optional<TypeRef> counterType;     // For i As Integer = ...
  std::vector<ExprPtr> items;             // Print
  std::vector<Branch> branches;           // If
  Block body;                             // While, For, Try
  std::vector<CatchClause> catches;       // Try
  LoopKind loop = LoopKind::While;        // Exit
  int slot = -1;                          // checked: For's counter
};

struct Program {
  Block body;
  std::vector<Type> slotTypes;  // checked
};

}  // namespace hostrun::ast
