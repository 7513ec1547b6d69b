// GetFolderItem, SpecialFolder.Temporary and the members of FolderItem:
// paths are the host's own business; the Finder information and deletion go
// through the File Manager, which keeps a file's sidecar with it.

#include <sys/stat.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "builtin_tables.h"
#include "file_manager.h"

namespace hostrun {
namespace {

using Kind = TypeKind;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string PathOf(BuiltinContext &context, const Value &item) { return context.host.FolderItemPath(item.handle); }

// Nil for the empty path, which names nothing.
bool GetFolderItem(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  if (args[0].bytes.empty()) {
    *result = Value();
    return true;
  }
  *result = Value::Reference(context.host.NewFolderItem(WithoutTrailingSlashes(args[0].bytes)));
  return true;
}

bool Temporary(BuiltinContext &context, std::vector<Value> &, Value *result) {
  const char *dir = std::getenv("TMPDIR");
  std::string path = dir && *dir ? dir : "/tmp";
  *result = Value::Reference(context.host.NewFolderItem(WithoutTrailingSlashes(path)));
  return true;
}

// An item exists when something has its bytes (a dangling link too) or the
// File Manager finds it by an equivalent spelling of its name.
bool Exists(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  struct stat st;
  FSRef ref;
  std::string path = PathOf(context, args[0]);
  *result = Value::Number(::lstat(path.c_str(), &st) == 0 ||
                          FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr) == noErr);
  return true;
}

bool Name(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  std::string path = PathOf(context, args[0]);
  size_t slash = path.rfind('/');
  *result = Value::Text(slash == std::string::npos ? path : path.substr(slash + 1));
  return true;
}

bool NativePath(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  *result = Value::Text(PathOf(context, args[0]));
  return true;
}

// The folder that holds the item; Nil for the root and for a bare name.
bool Parent(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  std::string path = PathOf(context, args[0]);
  size_t slash = path.rfind('/');
  if (path == "/" || slash == std::string::npos) {
    *result = Value();
    return true;
  }
  *result = Value::Reference(context.host.NewFolderItem(slash == 0 ? "/" : path.substr(0, slash)));
  return true;
}

// The item of that name in the folder; in the folder of no path, the bare name.
bool Child(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  std::string path = PathOf(context, args[0]);
  if (!path.empty() && path.back() != '/') path += '/';
  *result = Value::Reference(context.host.NewFolderItem(path + args[1].bytes));
  return true;
}

// The host's LastErrorCode for a File Manager result: its own codes for the
// failures it names, the result itself for any other.
int32_t HostErrorCode(OSStatus result) {
  switch (result) {
    case noErr: return 0;
    case fnfErr:
    case dirNFErr: return 101;  // FileNotFound
    case afpAccessDenied:
    case permErr:
    case wPrErr:
    case vLckdErr: return 102;  // AccessDenied
    case fBsyErr: return 104;   // FileInUse
    case bdNamErr: return 105;  // InvalidName
    default: return result;
  }
}

// Removes the file (with its resource fork and Finder information) or the
// empty folder. An item that cannot be removed (missing, open, a folder
// that is not empty) stays, and LastErrorCode says why.
bool Delete(BuiltinContext &context, std::vector<Value> &args, Value *) {
  FSRef ref;
  std::string path = PathOf(context, args[0]);
  OSStatus result = FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr);
  if (result == noErr) result = FSDeleteObject(&ref);
  context.host.SetFolderItemLastError(args[0].handle, HostErrorCode(result));
  return true;
}

bool LastErrorCode(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  *result = Value::Number(context.host.FolderItemLastError(args[0].handle));
  return true;
}

// The type or creator code from the file's Finder information, as the four
// characters the File Manager keeps, most significant first; the empty
// string when the item has none.
Value FinderCode(BuiltinContext &context, const Value &item, bool creator) {
  FSRef ref;
  FSCatalogInfo info{};
  std::string path = PathOf(context, item);
  if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr) {
    return Value::Text({});
  }
  FileInfo fileInfo;
  memcpy(&fileInfo, info.finderInfo, sizeof fileInfo);
  const OSType value = creator ? fileInfo.fileCreator : fileInfo.fileType;
  std::string code;
  if (value != 0) {
    for (int shift = 24; shift >= 0; shift -= 8) code += static_cast<char>(value >> shift);
  }
  return Value::Text(std::move(code), kREALTextEncodingMacRoman);
}

bool MacType(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  *result = FinderCode(context, args[0], false);
  return true;
}

bool MacCreator(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  *result = FinderCode(context, args[0], true);
  return true;
}

}  // namespace

const std::vector<Builtin> &FileBuiltins() {
  using S = BuiltinScope;
  static const std::vector<Builtin> table = {
      {S::Function, Declare("GetFolderItem", {{"path", Kind::String}}, Kind::FolderItem), GetFolderItem},
      {S::SpecialFolder, Declare("Temporary", {}, Kind::FolderItem), Temporary},
      {S::FolderItem, Declare("Exists", {}, Kind::Boolean), Exists},
      {S::FolderItem, Declare("Name", {}, Kind::String), Name},
      {S::FolderItem, Declare("NativePath", {}, Kind::String), NativePath},
      {S::FolderItem, Declare("Parent", {}, Kind::FolderItem), Parent},
      {S::FolderItem, Declare("Child", {{"name", Kind::String}}, Kind::FolderItem), Child},
      {S::FolderItem, Declare("Delete", {}), Delete},
      {S::FolderItem, Declare("LastErrorCode", {}, Kind::Integer), LastErrorCode},
      {S::FolderItem, Declare("MacType", {}, Kind::String), MacType},
      {S::FolderItem, Declare("MacCreator", {}, Kind::String), MacCreator},
  };
  return table;
}

}  // namespace hostrun
