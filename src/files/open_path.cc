// Opening and creating streams on a file named by a POSIX path in UTF-8:
// shared methods of the stream class.

#include "c_string.h"

#include "core_foundation.h"
#include "files/members.h"
#include "files/opening.h"
#include "text/text.h"

namespace {

// Owns one CoreFoundation object and releases it once.
class CFOwned {
 public:
  explicit CFOwned(CFTypeRef object) : object_(object) {}
  ~CFOwned() {
    if (object_ != nullptr) CFRelease(object_);
  }
  CFOwned(const CFOwned &) = delete;
  CFOwned &operator=(const CFOwned &) = delete;

  explicit operator bool() const { return object_ != nullptr; }
  CFURLRef url() const { return static_cast<CFURLRef>(object_); }
  CFStringRef string() const { return static_cast<CFStringRef>(object_); }

 private:
  CFTypeRef object_;
};

const UInt8 *PathBytes(rbText &text) { return reinterpret_cast<const UInt8 *>(text.GetUTF8()); }

// The leaf in canonical decomposition, as HFS+ stores names; the leaf itself
// when no copy of it can be made.
CFTypeRef DecomposedName(CFStringRef leaf) {
  CFMutableStringRef name = CFStringCreateMutableCopy(nullptr, 0, leaf);
  if (name == nullptr) return CFRetain(leaf);
  CFStringNormalize(name, kCFStringNormalizationFormD);
  return name;
}

REALobject OpenAsLargeBinaryStreamMac_path(REALstring path, RBBoolean write, const HFSUniStr255 &forkName) {
  rbText text(path);  // a nil path reads as the empty path, which names nothing
  FSRef file;
  if (FSPathMakeRef(PathBytes(text), &file, nullptr) != noErr) return nullptr;
  return OpenStreamOnFile(file, forkName, write ? fsRdWrPerm : fsRdPerm);
}

REALobject CreateLargeBinaryStreamMac_path(REALstring path, REALstring macType, REALstring macCreator,
                                           const HFSUniStr255 &forkName) {
  rbText text(path);
  const UInt8 *bytes = PathBytes(text);

  // Replace whatever is at the path, of any kind; later failures leave it gone.
  FSRef existing;
  if (FSPathMakeRef(bytes, &existing, nullptr) == noErr) FSDeleteObject(&existing);
  FinderTypes types = FinderTypesOf(macType, macCreator);

  // Released in the reverse order of their making: name, parent, leaf, path.
  CFOwned pathURL(CFURLCreateFromFileSystemRepresentation(
      nullptr, bytes, static_cast<CFIndex>(strlen(reinterpret_cast<const char *>(bytes))), false));
  if (!pathURL) return nullptr;
  CFOwned leaf(CFURLCopyLastPathComponent(pathURL.url()));
  if (!leaf) return nullptr;
  CFOwned parentURL(CFURLCreateCopyDeletingLastPathComponent(nullptr, pathURL.url()));
  if (!parentURL) return nullptr;
  FSRef parent;
  if (!CFURLGetFSRef(parentURL.url(), &parent)) return nullptr;

  CFOwned name(DecomposedName(leaf.string()));
  CFIndex length = CFStringGetLength(name.string());
  // A name that does not fit is refused rather than cut: a shorter name is
  // another file, and a cut may split a surrogate pair.
  if (length > 255) return nullptr;
  HFSUniStr255 leafName;
  leafName.length = static_cast<UInt16>(length < 0 ? 0 : length);
  CFStringGetCharacters(name.string(), CFRange{0, leafName.length}, leafName.unicode);
  return CreateStreamInFolder(parent, leafName, types, forkName);
}

REALobject OpenOnPath(REALstring path, RBBoolean write, Fork fork) {
  HFSUniStr255 forkName;
  if (GetForkName(fork, &forkName) != noErr) return nullptr;
  return OpenAsLargeBinaryStreamMac_path(path, write, forkName);
}

REALobject CreateOnPath(REALstring path, REALstring macType, REALstring macCreator, Fork fork) {
  HFSUniStr255 forkName;
  if (GetForkName(fork, &forkName) != noErr) return nullptr;
  return CreateLargeBinaryStreamMac_path(path, macType, macCreator, forkName);
}

}  // namespace

REALobject OpenAsLargeBinaryStreamQZT_path(REALstring path, RBBoolean write, int32_t) {
  // WinShareMode has no meaning on this platform.
  return OpenOnPath(path, write, Fork::kData);
}

REALobject OpenAsResStreamQZT_path(REALstring path, RBBoolean write) {
  return OpenOnPath(path, write, Fork::kResource);
}

REALobject CreateLargeBinaryStreamQZT_path(REALstring path, REALstring macType, REALstring macCreator) {
  return CreateOnPath(path, macType, macCreator, Fork::kData);
}

REALobject CreateResStreamQZT_path(REALstring path, REALstring macType, REALstring macCreator) {
  return CreateOnPath(path, macType, macCreator, Fork::kResource);
}
