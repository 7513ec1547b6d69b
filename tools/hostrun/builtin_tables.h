// The built-ins, by the file that implements them, and the helpers their
// declarations share.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "builtins.h"

namespace hostrun {

const std::vector<Builtin> &TextBuiltins();
const std::vector<Builtin> &NumberBuiltins();
const std::vector<Builtin> &FileBuiltins();
const std::vector<Builtin> &MemoryBuiltins();
const std::vector<Builtin> &ProgramBuiltins();  // Args, exception members

struct ParamSpec {
  const char *name;
  TypeKind kind;
  bool optional = false;
};

// A built-in's signature: name(params) As result.
BuiltinSignature Declare(const char *name, std::initializer_list<ParamSpec> params, TypeKind result = TypeKind::None);

// A String result the built-in knows to be ASCII, as the host marks such text.
inline Value Ascii(std::string s) { return Value::Text(std::move(s), kREALTextEncodingASCII); }

}  // namespace hostrun
