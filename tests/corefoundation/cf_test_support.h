// Helpers shared by the CoreFoundation tests: owning references, string and
// path conversions, a temporary folder per test, a scoped working directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "cf_extras.h"
#include "cf_testing.h"
#include "temp_folder.h"

namespace cf_test {

// Names each case of a parameterised test by its `what`.
struct ByWhat {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case> &param_info) const {
    return param_info.param.what;
  }
};

// Owns one reference and releases it once, when it goes.
template <typename Ref>
class Owned {
 public:
  explicit Owned(Ref ref = nullptr) : ref_(ref) {}
  ~Owned() {
    if (ref_ != nullptr) CFRelease(ref_);
  }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;

  Ref get() const { return ref_; }
  explicit operator bool() const { return ref_ != nullptr; }

 private:
  Ref ref_;
};

using OwnedString = Owned<CFStringRef>;
using OwnedURL = Owned<CFURLRef>;

inline CFStringRef MakeString(std::u16string_view text) {
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar *>(text.data()),
                                      static_cast<CFIndex>(text.size()));
}

inline std::u16string Characters(CFStringRef string) {
  std::u16string text(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRange{0, static_cast<CFIndex>(text.size())},
                        reinterpret_cast<UniChar *>(text.data()));
  return text;
}

inline CFURLRef MakeURL(std::string_view path, bool is_directory = false) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(path.data()),
                                                 static_cast<CFIndex>(path.size()), is_directory);
}

// The URL's POSIX path; "<too long>" when it does not fit 4096 bytes.
inline std::string PathOf(CFURLRef url, bool resolve_against_base) {
  UInt8 buffer[4096];
  if (!CFURLGetFileSystemRepresentation(url, resolve_against_base, buffer, sizeof buffer)) {
    return "<too long>";
  }
  return reinterpret_cast<const char *>(buffer);
}

using lbs_testing::TempFolder;

// Makes `dir` the working directory for the object's lifetime.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path &dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(saved_); }
  WorkingDirectory(const WorkingDirectory &) = delete;
  WorkingDirectory &operator=(const WorkingDirectory &) = delete;

 private:
  std::filesystem::path saved_;
};

}  // namespace cf_test
