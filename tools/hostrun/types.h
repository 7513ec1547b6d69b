// The types of the language as the checker sees them.
#pragma once

#include <string>

#include "host.h"

namespace hostrun {

enum class TypeKind {
  None,  // no value: a method without a result
  Nil,   // the literal Nil, before it meets an object type
  Integer,
  Int64,
  Boolean,
  String,
  MemoryBlock,
  FolderItem,
  Object,  // an instance of the class in className
};

struct Type {
  TypeKind kind = TypeKind::None;
  std::string className;  // for Object, as the class registered it

  static Type Of(TypeKind kind) { return {kind, {}}; }
  static Type Class(std::string name) { return {TypeKind::Object, std::move(name)}; }
  bool operator==(const Type &other) const;
};

bool IsNumeric(const Type &t);
// Types whose values are references that can be Nil.
bool IsReference(const Type &t);

// The type as a program spells it: "Integer", "LargeBinaryStreamQZT".
std::string TypeName(const Type &t);

// A type of a declaration registered with the host.
Type FromHost(const hostemu::Type &t);

}  // namespace hostrun
