// Values at run time. A value's type is known from the checked program, so a
// value carries no tag of its own: integers (as the bits of an Int64, kept
// within their type's range) and Booleans are in `number`, Single and
// Double in `real`, strings are bytes with their text encoding,
// memoryblocks, folderitems and objects are host references, an array is
// shared by reference, and an exception object is an Exception.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "source.h"
#include "types.h"

namespace hostrun {

// An exception raised by the plugin through the host, or by hostrun's own
// built-ins.
struct Exception {
  std::string className;
  std::string message;  // a Nil message reads as the empty string
  int32_t errorNumber = 0;
  hostemu::Value object;  // the host's exception object, when the host raised it
  Location where;         // where the program was when it was raised
};

struct Value;
using Elements = std::vector<Value>;

struct Value {
  int64_t number = 0;  // integers, Boolean (0 or 1)
  double real = 0;     // Single, Double
  std::string bytes;   // String
  uint32_t encoding = kREALTextEncodingUTF8;
  hostemu::Value handle;                 // MemoryBlock, FolderItem, Object; nil for Nil
  std::shared_ptr<Exception> exception;  // an exception object
  std::shared_ptr<Elements> elements;    // an array

  static Value Number(int64_t n);
  static Value Real(double r);
  static Value Text(std::string bytes, uint32_t encoding = kREALTextEncodingUTF8);
  static Value Reference(hostemu::Value handle);
  static Value Raised(std::shared_ptr<Exception> e);

  bool IsNil() const { return handle.isNil() && !exception && !elements; }
  // Object identity, as Is and = compare references.
  bool SameReference(const Value &other) const;
};

// What a variable of a type holds before anything is assigned to it.
Value DefaultValue(const Type &t);

}  // namespace hostrun
