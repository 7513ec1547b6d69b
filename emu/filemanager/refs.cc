/*
 * Turns paths into FSRefs and back through one process-wide table. MakeRef interns the path with
 * its identity and stores the entry's index, device and inode in the reference; ResolveRef looks
 * the entry up and compares it first with the reference, then with the disk. An index is the
 * entry's position in the table, so entries are marked removed but never moved or erased. The path
 * and node ID helpers below work on the resolved Object and may stat parent folders.
 */
#include "refs.h"

#include <string.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace fm {
namespace {

constexpr uint32_t kRefMagic = 0x464D5266;  // 'FMRf'
constexpr uint32_t kParentOfRootId = 1;
constexpr uint32_t kFirstUserId = 16;

// What an FSRef's 80 bytes hold.
struct RefBits {
  uint32_t magic;
  uint32_t index;
  uint64_t dev;
  uint64_t ino;
};
// MakeRef copies the whole struct into the reference, so it must fit.
static_assert(sizeof(RefBits) <= sizeof(FSRef));

struct Entry {
  std::string path;
  FileStat st;
  bool removed = false;
};

class RefTable {
 public:
  uint32_t Intern(const std::string &path, const FileStat &st) {
    std::lock_guard<std::mutex> lock(mu_);
    auto found = byPath_.find(path);
    // An entry is shared only while the path still holds the same object. A replacement gets a new
    // index, and references to the old entry keep the old identity to be checked against.
    if (found != byPath_.end() && !entries_[found->second].removed && entries_[found->second].st.SameObject(st))
      return found->second;
    uint32_t index = static_cast<uint32_t>(entries_.size());
    entries_.push_back({path, st, false});
    byPath_[path] = index;
    return index;
  }

  void Forget(const std::string &path) {
    std::lock_guard<std::mutex> lock(mu_);
    auto found = byPath_.find(path);
    if (found == byPath_.end()) return;
    // The flag stops references already handed out; erasing the path makes the next Intern start a
    // new entry even if the inode and birth time are reused.
    entries_[found->second].removed = true;
    byPath_.erase(found);
  }

  bool Lookup(uint32_t index, Entry *entry) {
    std::lock_guard<std::mutex> lock(mu_);
    if (index >= entries_.size()) return false;
    *entry = entries_[index];
    return true;
  }

 private:
  std::mutex mu_;
  std::vector<Entry> entries_;  // never shrinks: old FSRefs stay checkable
  std::unordered_map<std::string, uint32_t> byPath_;
};

RefTable &Table() {
  static RefTable *table = new RefTable;  // outlives every caller at exit
  return *table;
}

}  // namespace

void MakeRef(const std::string &path, const FileStat &st, FSRef *ref) {
  RefBits bits = {kRefMagic, Table().Intern(path, st), st.dev, st.ino};
  // Clearing the unused bytes makes references to the same entry identical byte for byte.
  memset(ref, 0, sizeof(*ref));
  memcpy(ref->hidden, &bits, sizeof(bits));
}

OSErr ResolveRef(const FSRef *ref, Object *object) {
  if (ref == nullptr) return paramErr;
  RefBits bits;
  memcpy(&bits, ref->hidden, sizeof(bits));
  Entry entry;
  // The magic is tested before the index is used, and Lookup checks the index's range, so
  // arbitrary bytes end here.
  if (bits.magic != kRefMagic || !Table().Lookup(bits.index, &entry) || entry.st.dev != bits.dev ||
      entry.st.ino != bits.ino)
    return errFSBadFSRef;
  FileStat now;
  // Failure to stat the path for whatever reason counts as not found, and object is left
  // untouched.
  if (entry.removed || StatPath(entry.path.c_str(), &now) != noErr || !now.SameObject(entry.st)) return fnfErr;
  object->path = std::move(entry.path);
  object->st = now;
  return noErr;
}

void ForgetRemoved(const std::string &path) { Table().Forget(path); }

std::string ParentPath(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LeafName(const std::string &path) {
  if (path == "/") return path;
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string JoinPath(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsVolumeRoot(const Object &object) {
  if (object.path == "/") return true;
  if (!object.st.IsDirectory()) return false;
  FileStat parent;
  // A folder on another device than its parent is a mount point. If the parent cannot be examined,
  // the folder is treated as an ordinary one.
  return StatPath(ParentPath(object.path).c_str(), &parent) == noErr && parent.dev != object.st.dev;
}

uint32_t NodeId(const Object &object) {
  if (IsVolumeRoot(object)) return fsRtDirID;
  uint32_t id = static_cast<uint32_t>(object.st.ino);
  // Inode 5 becomes 0x80000005, while 16 and above stay as they are.
  return id < kFirstUserId ? id | 0x80000000u : id;
}

uint32_t ParentNodeId(const Object &object) {
  if (IsVolumeRoot(object)) return kParentOfRootId;
  Object parent;
  parent.path = ParentPath(object.path);
  // 0 tells the caller that the parent could not be examined.
  if (StatPath(parent.path.c_str(), &parent.st) != noErr) return 0;
  return NodeId(parent);
}

}  // namespace fm
