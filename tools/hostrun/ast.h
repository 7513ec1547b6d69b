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
  Multiply,
  Divide,
  IntegerDivide,
  Modulo,
  Add,
  Subtract,
  Join,
  Equal,
  NotEqual,
  Less,
  Greater,
  LessEqual,
  GreaterEqual,
  Is,
  And,
  Or,
  Xor,
};

// How an expression is written.
enum class ExprKind { Integer, Real, String, Boolean, Nil, Name, Member, Call, Unary, Binary, IsA, New };

// What the checker found an expression to do.
enum class Op {
  Unchecked,
  Constant,      // constant
  Variable,      // slot
  Convert,       // operands[0] brought to `type`
  Negate,        // operands[0]
  Not,           // operands[0]: logical for Boolean, bitwise for integers
  Arithmetic,    // binary on two operands of `type`
  Compare,       // binary on two operands of `operandType`; the result is Boolean
  Join,          // two strings
  And,           // Boolean: operands[1] only when operands[0] is true; integers: bitwise
  Or,            // Boolean: operands[1] only when operands[0] is false; integers: bitwise
  Xor,           // Boolean or bitwise on integers
  Identity,      // Is, and = or <> between references; binary is Is, Equal or NotEqual
  IsA,           // operands[0] IsA className
  CallBuiltin,   // builtin with operands (the receiver first for members)
  CallMethod,    // method with operands (the receiver first for instance and extension methods)
  GetProperty,   // property of operands[0]
  NewObject,     // className
  NewException,  // an exception object of className; operands: [message [, error number]]
  CallRoutine,   // the program's routine, with the arguments given (the rest take their defaults)
  Index,         // operands[0] (an array) at operands[1]
  ArrayMember,   // arrayMember of operands[0], with the arguments after it
  Current,       // the value a compound assignment's target has before it
  NewArray,      // an array of the operands' values
  MovePtr,       // operands[0] (a Ptr) moved by operands[1] bytes (binary: Add or Subtract)
};

// What an ArrayMember does.
enum class ArrayMember { Ubound, Count, Append, Insert, Remove, IndexOf };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  // As written. operands: Member [object]; Call [callee, arguments...];
  // Unary [operand]; Binary [left, right]; IsA [object]; New [arguments...].
  ExprKind kind = ExprKind::Integer;
  Location where;
  Location start;      // where its text begins: the leftmost token (of its first operand, for a + b)
  int64_t number = 0;  // Integer; Boolean: 0 or 1
  double real = 0;     // Real
  std::string text;    // String: the bytes; Name and Member: the name
  UnaryOp unary = UnaryOp::Negate;
  BinaryOp binary = BinaryOp::Add;
  TypeRef typeName;  // IsA, New
  std::vector<ExprPtr> operands;
  int height = 1;  // the longest path to a leaf, which the parser bounds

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
  std::vector<int> byRefSlots;  // CallMethod, CallRoutine: per argument, the slot that takes a ByRef result, or -1
  int routine = -1;             // CallRoutine: its index in Program::routines
  ArrayMember arrayMember = ArrayMember::Ubound;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

// A block owns the variables declared in it: they go when it ends.
struct Block {
  std::vector<StmtPtr> statements;
  std::vector<int> slots;  // checked
};

enum class StmtKind {
  Dim,
  Const,
  Assign,
  Call,
  Print,
  If,
  While,
  Do,
  For,
  ForEach,
  Select,
  Exit,
  Continue,
  Try,
  Raise,
  Return,
  Redim,
  Quit,
};

// The loops Exit and Continue name; None: the innermost (the checker
// decides which).
enum class LoopKind { None, While, Do, For, Routine };

// One name of a Dim: Dim name As Type [= init]; "As New T(args)" comes here
// as the type T with a New expression for init; without a type, the type
// of init. An array has bounds: a(10) holds 11 elements, a() none.
struct Declaration {
  std::string name;
  Location where;
  std::optional<TypeRef> type;
  ExprPtr init;
  bool array = false;
  ExprPtr bound;  // the upper bound of an array, when given
  int slot = -1;  // checked
};

// One test of a Case: a value, a range (value To upper), or Is with a
// comparison (relation is then Equal, Less, ...).
struct CaseTest {
  ExprPtr value;
  ExprPtr upper;
  bool is = false;
  BinaryOp relation = BinaryOp::Equal;
  ExprPtr check;  // checked: the Boolean test on the selector
};

struct CaseClause {
  Location where;
  std::vector<CaseTest> tests;  // none: Case Else
  Block body;
};

// If and ElseIf branches carry a condition; a final Else has none.
struct Branch {
  ExprPtr condition;
  Block body;
};

struct CatchClause {
  Location where;
  std::string name;             // empty: Catch without a variable
  std::optional<TypeRef> type;  // none: any exception
  Block body;
  int slot = -1;          // checked: the exception's variable, or -1
  std::string className;  // checked: the class it catches
};

struct Stmt {
  StmtKind kind = StmtKind::Call;
  Location where;
  std::vector<Declaration> declarations;  // Dim, Const (one)
  // Assign: where the value goes, checked as Variable, GetProperty, Index or
  // a CallBuiltin of a built-in that can be assigned; For, ForEach: the
  // counter; Redim: the array.
  ExprPtr target;
  // Assign; Call: the call; While, Do: the condition; For: the start;
  // ForEach: the array; Select: the selector; Raise, Return, Quit: the value.
  ExprPtr value;
  ExprPtr limit;                       // For; Redim: the new upper bound
  ExprPtr step;                        // For; the checker puts in 1 when none is written
  std::optional<TypeRef> counterType;  // For i As Integer = ..., For Each x As T In ...
  std::optional<BinaryOp> compound;    // Assign: x += 1 is Add
  bool until = false;                  // Do: the loop runs until the condition holds
  bool testAtEnd = false;              // Do: the condition comes after the body (Loop While)
  std::vector<ExprPtr> items;          // Print
  std::vector<Branch> branches;        // If
  Block body;                          // While, Do, For, ForEach, Try
  std::vector<CatchClause> catches;    // Try
  std::optional<Block> finally;        // Try
  std::vector<CaseClause> cases;       // Select
  LoopKind loop = LoopKind::None;      // Exit, Continue
  int slot = -1;                       // checked: the counter of For, ForEach; Select's selector
  int spare = -1;                      // checked: ForEach's position in the array
};

struct Parameter {
  std::string name;
  Location where;
  TypeRef type;
  bool array = false;  // x() As T
  bool byRef = false;
  ExprPtr defaultValue;  // Optional x As T = value, or Optional without one (the type's default)
  bool optional = false;
  int slot = -1;      // checked
  Type resolvedType;  // checked
};

// A Sub or Function of the program: its own variables in a frame of its own.
struct Routine {
  std::string name;
  Location where;
  bool function = false;
  std::vector<Parameter> params;
  std::optional<TypeRef> result;
  bool resultArray = false;
  Block body;
  Type resultType;              // checked
  std::vector<Type> slotTypes;  // checked
};

struct Program {
  Block body;
  std::vector<Routine> routines;
  std::vector<Type> slotTypes;  // checked: the variables of the body outside the routines
};

}  // namespace hostrun::ast
