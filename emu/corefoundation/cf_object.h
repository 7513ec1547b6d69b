// The object model under every CoreFoundation reference: a polymorphic
// object with a reference count, and a process-wide table of live objects.
//
// Every reference handed out is the address of a live Object. The table is
// what makes misuse loud: a reference that is not in it (released for the
// last time, or never made here) stops the process with a message naming
// the call, instead of touching freed memory. Allocators are not modelled;
// callers pass the default allocator (null) and objects live on the heap.
#pragma once

#include <memory>

#include "core_foundation.h"

namespace cf {

enum class Kind { kString, kURL };

class Object {
 public:
  virtual ~Object() = default;
  Object(const Object &) = delete;
  Object &operator=(const Object &) = delete;

  Kind kind() const { return kind_; }

  // Same kind and same contents; `other` is always of this object's kind.
  virtual bool SameContents(const Object &other) const = 0;

 protected:
  explicit Object(Kind kind) : kind_(kind) {}

 private:
  friend class LiveTable;
  const Kind kind_;
  CFIndex retain_count_ = 1;
};

// Enters a new object in the live table with one reference, the caller's,
// and gives that reference.
CFTypeRef Adopt(std::unique_ptr<Object> object);

// The live object `ref` names, checked to be of `kind`; stops the process,
// naming `call`, when `ref` is null, not live, or of another kind.
Object &Expect(CFTypeRef ref, Kind kind, const char *call);

// Prints "CoreFoundation: <call>: <message>" to stderr and aborts. Used for
// the misuse that CoreFoundation itself halts on.
[[noreturn]] void Fatal(const char *call, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace cf
