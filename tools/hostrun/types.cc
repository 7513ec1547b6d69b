#include "types.h"

#include "source.h"

namespace hostrun {

bool Type::operator==(const Type &other) const {
  return kind == other.kind && (kind != TypeKind::Object || SameName(className, other.className));
}

bool IsNumeric(const Type &t) { return t.kind == TypeKind::Integer || t.kind == TypeKind::Int64; }

bool IsReference(const Type &t) {
  return t.kind == TypeKind::MemoryBlock || t.kind == TypeKind::FolderItem || t.kind == TypeKind::Object;
}

std::string TypeName(const Type &t) {
  switch (t.kind) {
    case TypeKind::None: return "no value";
    case TypeKind::Nil: return "Nil";
    case TypeKind::Integer: return "Integer";
    case TypeKind::Int64: return "Int64";
    case TypeKind::Boolean: return "Boolean";
    case TypeKind::String: return "String";
    case TypeKind::MemoryBlock: return "MemoryBlock";
    case TypeKind::FolderItem: return "FolderItem";
    case TypeKind::Object: return t.className;
  }
  return "?";
}

Type FromHost(const hostemu::Type &t) {
  switch (t.kind) {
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
