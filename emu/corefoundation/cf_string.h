// The string object: UTF-16 code units, mutable or not.
#pragma once

#include <string>

#include "cf_object.h"

namespace cf {

class String final : public Object {
 public:
  String(std::u16string contents, bool writable)
      : Object(Kind::kString), text(std::move(contents)), is_mutable(writable) {}

  bool SameContents(const Object &other) const override { return text == static_cast<const String &>(other).text; }

  std::u16string text;
  const bool is_mutable;
};

// A new immutable string holding `text`, as the caller's reference.
CFStringRef MakeString(std::u16string text);

// The live string `ref` names; stops the process, naming `call`, otherwise.
String &ExpectString(CFTypeRef ref, const char *call);

}  // namespace cf
