#include "names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string_view>

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include "errors.h"
#include "refs.h"

namespace fm {
namespace {

// Whether any other string is canonically equivalent to name. An ASCII name
// is its own decomposition, and only three characters outside ASCII
// decompose into ASCII: the Kelvin sign (K), the Greek question mark (;) and
// the Greek varia (`).
bool MayHaveOtherSpellings(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80 || c == 'K' || c == ';' || c == '`') return true;
  }
  return false;
}

// The NFD form of a UTF-8 name, in UTF-16; false for bytes that are not
// UTF-8, which are equivalent only to themselves.
bool Decomposed(std::string_view utf8, std::u16string *out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  std::u16string text(utf8.size(), u'\0');
  u_strFromUTF8(reinterpret_cast<UChar *>(text.data()), static_cast<int32_t>(text.size()), &units, utf8.data(),
                static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return false;
  const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return false;
  // A decomposition is rarely more than three times as long; ask again when it is.
  out->assign(static_cast<size_t>(units) * 3 + 4, u'\0');
  int32_t length = unorm2_normalize(nfd, reinterpret_cast<const UChar *>(text.data()), units,
                                    reinterpret_cast<UChar *>(out->data()), static_cast<int32_t>(out->size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out->assign(static_cast<size_t>(length), u'\0');
    length = unorm2_normalize(nfd, reinterpret_cast<const UChar *>(text.data()), units,
                              reinterpret_cast<UChar *>(out->data()), length, &status);
  }
  if (U_FAILURE(status)) return false;
  out->resize(static_cast<size_t>(length));
  return true;
}

bool EntryExists(const std::string &path, OSErr *err) {
  struct stat st;
  if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  *err = errno == ENOENT ? OSErr{fnfErr} : LastErrnoToOSErr(ErrnoContext::kResolvePath);
  return false;
}

}  // namespace

OSErr FindEquivalentName(const std::string &folder, const std::string &name, std::string *onDisk) {
  std::u16string wanted;
  if (!MayHaveOtherSpellings(name) || !Decomposed(name, &wanted)) return fnfErr;
  // A folder that cannot be read offers no other spellings.
  DIR *dir = opendir(folder.c_str());
  if (dir == nullptr) return fnfErr;
  bool found = false;
  std::u16string form;
  while (const dirent *entry = readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (entryName == name || entryName == "." || entryName == "..") continue;
    if (found && entryName >= *onDisk) continue;
    if (Decomposed(entryName, &form) && form == wanted) {
      onDisk->assign(entryName);
      found = true;
    }
  }
  closedir(dir);
  return found ? OSErr{noErr} : OSErr{fnfErr};
}

OSErr FindName(const std::string &folder, const std::string &name, std::string *onDisk) {
  OSErr err = noErr;
  if (EntryExists(JoinPath(folder, name), &err)) {
    *onDisk = name;
    return noErr;
  }
  return err == fnfErr ? FindEquivalentName(folder, name, onDisk) : err;
}

OSErr FindPath(const std::string &path, std::string *onDisk) {
  if (path.empty()) return fnfErr;
  std::string current = path.front() == '/' ? "/" : ".";
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    std::string found = component;
    if (component != "." && component != "..") {
      OSErr err = FindName(current, component, &found);
      if (err != noErr) return err;
    }
    current = JoinPath(current, found);
  }
  // A trailing slash still says that the path names a folder.
  if (path.back() == '/' && current.back() != '/') current += '/';
  *onDisk = std::move(current);
  return noErr;
}

std::string SidecarPath(const std::string &path) {
  std::string folder = ParentPath(path);
  std::string name = "._" + LeafName(path);
  // Most names have one spelling: their sidecar's path is known without
  // asking the disk.
  std::string onDisk;
  if (MayHaveOtherSpellings(name) && FindName(folder, name, &onDisk) == noErr) return JoinPath(folder, onDisk);
  return JoinPath(folder, name);
}

}  // namespace fm
