// Parsing of member declarations in the host language's grammar:
//   Name[(params)][ As Type]   params: [ByRef|ByVal] name As Type [= default], ...
// Keywords and type names are case-insensitive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host.h"

namespace hostemu::detail {

// Parses a declaration; on failure gives nullopt and a message in *error.
std::optional<Signature> ParseDeclaration(std::string_view text, std::string *error);

// Parses a type name: the built-in types or a class name.
std::optional<Type> ParseType(std::string_view text, std::string *error);

// The type as a declaration spells it ("Integer", "LargeBinaryStreamQZT").
std::string TypeName(const Type &type);

// ASCII case-insensitive comparison, as the language compares names.
bool SameName(std::string_view a, std::string_view b);

// Whether two signatures take the same parameter types (an overload or an override).
bool SameParamTypes(const Signature &a, const Signature &b);

// A parameter default, checked against its type and evaluated.
struct DefaultValue {
  int64_t number = 0;  // Integer, Int64, Boolean (0 or 1)
  std::string text;    // String
  bool isNil = false;  // object-like types: only Nil is a valid default
};
std::optional<DefaultValue> ParseDefault(const Type &type, std::string_view text, std::string *error);

}  // namespace hostemu::detail
