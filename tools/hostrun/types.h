// The types of the language as the checker sees them.
#pragma once

#include <memory>
#include <string>

#include "host.h"

namespace hostrun {

enum class TypeKind {
  None,  // no value: a method without a result
  Nil,   // the literal Nil, before it meets an object type
  Int8,
  Int16,
  Integer,  // 32 bits, also spelt Int32
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Single,
  Double,
  Boolean,
  String,
  MemoryBlock,
  Ptr,  // a place in a memoryblock: the block and an offset
  FolderItem,
  Object,  // an instance of the class in className
  Array,   // of element
};

struct Type {
  TypeKind kind = TypeKind::None;
  std::string className;                // for Object, as the class registered it
  std::shared_ptr<const Type> element;  // for Array

  static Type Of(TypeKind kind) { return {kind, {}, nullptr}; }
  static Type Class(std::string name) { return {TypeKind::Object, std::move(name), nullptr}; }
  static Type ArrayOf(Type element) { return {TypeKind::Array, {}, std::make_shared<const Type>(std::move(element))}; }
  bool operator==(const Type &other) const;
};

bool IsInteger(const Type &t);
bool IsFloat(const Type &t);
bool IsNumeric(const Type &t);  // an integer or a floating-point number
bool IsUnsigned(const Type &t);
int BitsOf(const Type &t);  // of a numeric type
// Types whose values are references that can be Nil.
bool IsReference(const Type &t);
// The type whose values both operands' values convert to for arithmetic and
// comparison: integers narrower than 32 bits act as Integer; 64 bits win
// over 32, unsigned over signed of the same width; floating point over
// integers, Double over Single.
Type CommonNumeric(const Type &a, const Type &b);

// The type as a program spells it: "Integer", "LargeBinaryStreamQZT", "Integer()".
std::string TypeName(const Type &t);

// A type of a declaration registered with the host.
Type FromHost(const hostemu::Type &t);

}  // namespace hostrun
