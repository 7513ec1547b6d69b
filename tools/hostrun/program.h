// The checked program that the interpreter runs: every name resolved to a
// variable slot, a built-in or a registered member, every expression typed,
// and every conversion between Integer and Int64 made explicit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ast.h"
#include "builtins.h"
#include "source.h"
#include "types.h"
#include "value.h"
#include "vocabulary.h"

namespace hostrun::ir {

enum class Op {
  Constant,    // constant
  Variable,    // slot
  Convert,     // operands[0] brought to `type` (Integer <-> Int64)
  Negate,      // operands[0]
  Not,         // operands[0]: logical for Boolean, bitwise for numbers
  Arithmetic,  // binary on two operands of `type`
  Compare,     // binary on two operands of `operandType`; result Boolean
  Join,        // two strings
  And,         // Boolean: operands[1] only when operands[0] is true; numbers: bitwise
  Or,          // Boolean: operands[1] only when operands[0] is false; numbers: bitwise
  Identity,    // Is, and = or <> between references; binary is Is, Equal or NotEqual
  IsA,         // operands[0] IsA className
  CallBuiltin, // builtin with operands (the receiver first for members)
  CallMethod,  // method with operands (the receiver first for instance and extension methods)
  GetProperty, // property of operands[0]
  NewObject,   // className
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  Op op = Op::Constant;
  Type type;
  Location where;
  Value constant;
  int slot = -1;
  ast::BinaryOp binary = ast::BinaryOp::Add;
  Type operandType;
  std::string className;
  const Builtin *builtin = nullptr;
  MethodRef method;
  PropertyRef property;
  std::vector<ExprPtr> operands;
  // CallMethod: for each argument, the slot that receives a ByRef result, or -1.
  std::vector<int> byRefSlots;
};

// Where an assignment stores its value.
struct Target {
  enum class Kind { Variable, Property, Builtin } kind = Kind::Variable;
  int slot = -1;
  PropertyRef property;            // Property: of operands[0]
  const Builtin *builtin = nullptr;  // Builtin: assign with operands, then the value
  std::vector<ExprPtr> operands;
};

enum class StmtOp { Declare, Assign, Evaluate, Print, If, While, For, Exit, Try };

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

// A block owns the variables declared in it: they go when it ends.
struct Block {
  std::vector<StmtPtr> statements;
  std::vector<int> slots;
};

struct Branch {
  ExprPtr condition;  // null for Else
  Block body;
};

struct Catch {
  int slot = -1;          // the exception's variable, or -1
  std::string className;  // the class it catches (RuntimeException: any)
  Block body;
};

struct Stmt {
  StmtOp op = StmtOp::Evaluate;
  Location where;
  int slot = -1;       // Declare; For: the counter
  ExprPtr value;       // Declare (null: the type's default), Assign, Evaluate, While (condition), For (start)
  Target target;       // Assign
  std::vector<ExprPtr> items;  // Print
  std::vector<Branch> branches;  // If
  Block body;                    // While, For, Try
  ExprPtr limit;                 // For
  ExprPtr step;                  // For (always present: 1 when not written)
  ast::LoopKind loop = ast::LoopKind::While;  // Exit
  std::vector<Catch> catches;    // Try
};

struct Program {
  Block body;
  std::vector<Type> slotTypes;
};

}  // namespace hostrun::ir
