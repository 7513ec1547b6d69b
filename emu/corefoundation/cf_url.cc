// File URLs: made from POSIX paths, split into a last component and the rest,
// and turned back into paths and File Manager references.
//
// A relative path stays relative, as on macOS: the URL keeps it as written
// and keeps the directory current at its making as its base. Splitting works
// on what was written, so the parent of "a" is "./", and only turning the URL
// into a path or a reference joins it to its base.
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <string>

#include "cf_extras.h"
#include "cf_faults.h"
#include "cf_object.h"
#include "cf_string.h"
#include "file_manager.h"
#include "url_path.h"
#include "utf8.h"

namespace cf {
namespace {

class URL final : public Object {
 public:
  // `base` is empty for an absolute path, else a directory path.
  URL(std::string written_path, std::string base_directory)
      : Object(Kind::kURL), path(std::move(written_path)), base(std::move(base_directory)) {}

  bool SameContents(const Object &other) const override {
    const auto &url = static_cast<const URL &>(other);
    return path == url.path && base == url.base;
  }

  // The path joined to the base, when there is one.
  std::string AbsolutePath() const { return base.empty() ? path : url_path::Resolve(base, path); }

  const std::string path;
  const std::string base;
};

CFURLRef MakeURL(std::string path, std::string base) {
  return static_cast<CFURLRef>(Adopt(std::make_unique<URL>(std::move(path), std::move(base))));
}

const URL &ExpectURL(CFTypeRef ref, const char *call) {
  return static_cast<const URL &>(Expect(ref, Kind::kURL, call));
}

// The current directory as a directory path; empty when it cannot be had.
std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return url_path::AsDirectory(buffer);
}

}  // namespace
}  // namespace cf

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8 *buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (cf::ShouldFail(cf::Creator::kCFURLCreateFromFileSystemRepresentation)) return nullptr;
  if (buffer == nullptr || bufLen <= 0) return nullptr;
  std::string_view written(reinterpret_cast<const char *>(buffer), static_cast<size_t>(bufLen));
  // No file system path holds a NUL.
  if (written.find('\0') != std::string_view::npos) return nullptr;
  std::string path = isDirectory ? cf::url_path::AsDirectory(written) : cf::url_path::WithoutTrailingSlashes(written);
  std::string base;
  if (path.front() != '/') {
    base = cf::CurrentDirectory();
    if (base.empty()) return nullptr;
  }
  return cf::MakeURL(std::move(path), std::move(base));
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  const cf::URL &source = cf::ExpectURL(url, "CFURLCopyLastPathComponent");
  if (cf::ShouldFail(cf::Creator::kCFURLCopyLastPathComponent)) return nullptr;
  // Names are handed out as they stand on disk; bytes that are not UTF-8
  // have no string to stand for them.
  std::optional<std::u16string> name = cf::DecodeUTF8(cf::url_path::LastComponent(source.path));
  return name ? cf::MakeString(std::move(*name)) : nullptr;
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  const cf::URL &source = cf::ExpectURL(url, "CFURLCreateCopyDeletingLastPathComponent");
  if (cf::ShouldFail(cf::Creator::kCFURLCreateCopyDeletingLastPathComponent)) return nullptr;
  return cf::MakeURL(cf::url_path::DeletingLastComponent(source.path), source.base);
}

CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
  const cf::URL &source = cf::ExpectURL(relativeURL, "CFURLCopyAbsoluteURL");
  if (cf::ShouldFail(cf::Creator::kCFURLCopyAbsoluteURL)) return nullptr;
  if (source.base.empty()) return static_cast<CFURLRef>(CFRetain(relativeURL));
  return cf::MakeURL(source.AbsolutePath(), std::string());
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer, CFIndex maxBufLen) {
  const cf::URL &source = cf::ExpectURL(url, "CFURLGetFileSystemRepresentation");
  std::string path = resolveAgainstBase ? source.AbsolutePath() : source.path;
  std::string_view fs_path = cf::url_path::FileSystemPath(path);
  if (buffer == nullptr || maxBufLen <= 0 || fs_path.size() >= static_cast<size_t>(maxBufLen)) {
    return false;
  }
  std::memcpy(buffer, fs_path.data(), fs_path.size());
  buffer[fs_path.size()] = '\0';
  return true;
}

Boolean CFURLHasDirectoryPath(CFURLRef url) { return cf::ExpectURL(url, "CFURLHasDirectoryPath").path.back() == '/'; }

Boolean CFURLGetFSRef(CFURLRef url, FSRef *fsRef) {
  const cf::URL &source = cf::ExpectURL(url, "CFURLGetFSRef");
  if (fsRef == nullptr) return false;
  std::string path(cf::url_path::FileSystemPath(source.AbsolutePath()));
  return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), fsRef, nullptr) == noErr;
}
