// How the host's types travel through libffi: Integer as a signed 32-bit
// value, Int64 as signed 64-bit, Boolean as one signed byte, and strings,
// memoryblocks, folderitems and objects as handles.
#pragma once

#include <ffi.h>

#include "host.h"

namespace hostemu::detail {

inline ffi_type *FfiType(Kind kind) {
  switch (kind) {
    case Kind::Nil: return &ffi_type_void;
    case Kind::Integer: return &ffi_type_sint32;
    case Kind::Int64: return &ffi_type_sint64;
    case Kind::Boolean: return &ffi_type_sint8;
    default: return &ffi_type_pointer;
  }
}

}  // namespace hostemu::detail
