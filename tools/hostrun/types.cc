/*
 * Answers questions about types from their kind: whether two are the same, what sort of number one
 * is, what type two operands meet in, and how a type is spelt. CommonNumeric rests on the
 * predicates and BitsOf, and FromHost brings the host's declared types into the same form. The
 * functions keep no state and leave their arguments unchanged.
 */
#include "types.h"

#include <algorithm>

#include "source.h"

namespace hostrun {

bool Type::operator==(const Type &other) const {
  if (kind != other.kind) return false;
  if (kind == TypeKind::Object) return SameName(className, other.className);
  // Compares what the pointers lead to, so two separately built Integer() types are equal, and
  // arrays of arrays are compared level by level. An Array must have its element set.
  if (kind == TypeKind::Array) return *element == *other.element;
  return true;
}

bool IsInteger(const Type &t) {
  switch (t.kind) {
    case TypeKind::Int8:
    case TypeKind::Int16:
    case TypeKind::Integer:
    case TypeKind::Int64:
    case TypeKind::UInt8:
    case TypeKind::UInt16:
    case TypeKind::UInt32:
    case TypeKind::UInt64: return true;
    default: return false;
  }
}

bool IsFloat(const Type &t) { return t.kind == TypeKind::Single || t.kind == TypeKind::Double; }
bool IsNumeric(const Type &t) { return IsInteger(t) || IsFloat(t); }

bool IsUnsigned(const Type &t) {
  return t.kind == TypeKind::UInt8 || t.kind == TypeKind::UInt16 || t.kind == TypeKind::UInt32 ||
         t.kind == TypeKind::UInt64;
}

// The default covers Int64, UInt64 and Double, but would also answer 64 for a String, so the type
// has to be known as numeric beforehand.
int BitsOf(const Type &t) {
  switch (t.kind) {
    case TypeKind::Int8:
    case TypeKind::UInt8: return 8;
    case TypeKind::Int16:
    case TypeKind::UInt16: return 16;
    case TypeKind::Integer:
    case TypeKind::UInt32:
    case TypeKind::Single: return 32;
    default: return 64;
  }
}

// String is left out, so it cannot be Nil. The kind of the literal Nil is not counted either.
bool IsReference(const Type &t) {
  return t.kind == TypeKind::MemoryBlock || t.kind == TypeKind::Ptr || t.kind == TypeKind::FolderItem ||
         t.kind == TypeKind::Object || t.kind == TypeKind::Array;
}

Type CommonNumeric(const Type &a, const Type &b) {
  if (a.kind == TypeKind::Double || b.kind == TypeKind::Double) return Type::Of(TypeKind::Double);
  // Holds whatever the integer's width: Single with Int64 gives Single.
  if (IsFloat(a) || IsFloat(b)) return Type::Of(TypeKind::Single);
  // Both are integers from here on. The 32 in the list widens narrow operands, so UInt8 with UInt8
  // gives Integer.
  const int bits = std::max({BitsOf(a), BitsOf(b), 32});
  // An unsigned operand counts just when it is as wide as the result: UInt32 with Integer gives
  // UInt32, while UInt8 with Integer stays Integer and UInt32 with Int64 gives Int64.
  const bool unsignedResult = (IsUnsigned(a) && BitsOf(a) == bits) || (IsUnsigned(b) && BitsOf(b) == bits);
  if (bits == 64) return Type::Of(unsignedResult ? TypeKind::UInt64 : TypeKind::Int64);
  return Type::Of(unsignedResult ? TypeKind::UInt32 : TypeKind::Integer);
}

std::string TypeName(const Type &t) {
  switch (t.kind) {
    case TypeKind::None: return "no value";
    case TypeKind::Nil: return "Nil";
    case TypeKind::Int8: return "Int8";
    case TypeKind::Int16: return "Int16";
    case TypeKind::Integer: return "Integer";
    case TypeKind::Int64: return "Int64";
    case TypeKind::UInt8: return "UInt8";
    case TypeKind::UInt16: return "UInt16";
    case TypeKind::UInt32: return "UInt32";
    case TypeKind::UInt64: return "UInt64";
    case TypeKind::Single: return "Single";
    case TypeKind::Double: return "Double";
    case TypeKind::Boolean: return "Boolean";
    case TypeKind::String: return "String";
    case TypeKind::MemoryBlock: return "MemoryBlock";
    case TypeKind::Ptr: return "Ptr";
    case TypeKind::FolderItem: return "FolderItem";
    case TypeKind::Object: return t.className;
    // The element's name comes first, so nested arrays add one pair of brackets a level.
    case TypeKind::Array: return TypeName(*t.element) + "()";
  }
  // The switch has no default, which lets a compiler warn when a new kind lacks a name; this line
  // is for a value outside the enum.
  return "?";
}

Type FromHost(const hostemu::Type &t) {
  switch (t.kind) {
    // The host's Nil becomes None, no value, and not the kind of the literal Nil.
    case hostemu::Kind::Nil: return Type::Of(TypeKind::None);
    case hostemu::Kind::Integer: return Type::Of(TypeKind::Integer);
    case hostemu::Kind::Int64: return Type::Of(TypeKind::Int64);
    case hostemu::Kind::Boolean: return Type::Of(TypeKind::Boolean);
    case hostemu::Kind::String: return Type::Of(TypeKind::String);
    case hostemu::Kind::MemoryBlock: return Type::Of(TypeKind::MemoryBlock);
    case hostemu::Kind::FolderItem: return Type::Of(TypeKind::FolderItem);
    case hostemu::Kind::Object: return Type::Class(t.className);
  }
  return Type::Of(TypeKind::None);
}

}  // namespace hostrun
