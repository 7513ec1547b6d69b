// Values at run time. A value's type is known from the checked program, so a
// value carries no tag of its own: numbers and Booleans are in `number`,
// strings are bytes with their text encoding, memoryblocks, folderitems and
// objects are host references, and a caught exception is an Exception.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host.h"
#include "source.h"
#include "types.h"

namespace hostrun {

// An exception raised by the plugin through the host, or by hostrun's own
// built-ins.
struct Exception {
  std::string className;
  std::string message;     // a Nil message reads as the empty string
  int32_t errorNumber = 0;
  hostemu::Value object;   // the host's exception object, when the host raised it
  Location where;          // where the program was when it was raised
};

struct Value {
  int64_t number = 0;  // Integer (sign-extended from 32 bits), Int64, Boolean (0 or 1)
  std::string bytes;   // String
  uint32_t encoding = kREALTextEncodingUTF8;
  hostemu::Value handle;                       // MemoryBlock, FolderItem, Object; nil for Nil
  std::shared_ptr<const Exception> exception;  // an exception object

  static Value Number(int64_t n);
  static Value Text(std::string bytes, uint32_t encoding = kREALTextEncodingUTF8);
  static Value Reference(hostemu::Value handle);
  static Value Raised(std::shared_ptr<const Exception> e);

  bool IsNil() const { return handle.isNil() && !exception; }
  // Object identity, as Is and = compare references.
  bool SameReference(const Value &other) const;
};

// What a variable of a type holds before anything is assigned to it.
Value DefaultValue(const Type &t);

// An Int64 brought to an Integer keeps its low 32 bits, as the host converts.
int64_t ToInteger(int64_t n);

}  // namespace hostrun
