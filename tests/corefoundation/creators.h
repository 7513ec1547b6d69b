// Every call that makes an object, by the name fault injection knows it by,
// each making one object from a URL ("/dir/leaf") and a string the test
// owns. Shared by the lifetime and fault-injection tests.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cf_test_support.h"

namespace cf_test {

struct Creator {
  const char *name;
  std::function<CFTypeRef(CFURLRef url, CFStringRef string)> make;
};

inline void PrintTo(const Creator &c, std::ostream *os) { *os << c.name; }

inline const std::vector<Creator> &AllCreators() {
  static const std::vector<Creator> creators = {
      {"CFStringCreateMutableCopy", [](CFURLRef, CFStringRef s) { return CFStringCreateMutableCopy(nullptr, 0, s); }},
      {"CFStringCreateWithCharacters", [](CFURLRef, CFStringRef) { return MakeString(u"x"); }},
      {"CFStringCreateWithBytes",
       [](CFURLRef, CFStringRef) {
         const UInt8 x = 'x';
         return CFStringCreateWithBytes(nullptr, &x, 1, kCFStringEncodingUTF8, false);
       }},
      {"CFStringCreateWithCString",
       [](CFURLRef, CFStringRef) { return CFStringCreateWithCString(nullptr, "x", kCFStringEncodingUTF8); }},
      {"CFURLCreateFromFileSystemRepresentation", [](CFURLRef, CFStringRef) { return MakeURL("x"); }},
      {"CFURLCopyLastPathComponent", [](CFURLRef u, CFStringRef) { return CFURLCopyLastPathComponent(u); }},
      {"CFURLCreateCopyDeletingLastPathComponent",
       [](CFURLRef u, CFStringRef) { return CFURLCreateCopyDeletingLastPathComponent(nullptr, u); }},
      {"CFURLCopyAbsoluteURL", [](CFURLRef u, CFStringRef) { return CFURLCopyAbsoluteURL(u); }},
  };
  return creators;
}

inline std::string CreatorTestName(const testing::TestParamInfo<Creator> &info) { return info.param.name; }

}  // namespace cf_test
