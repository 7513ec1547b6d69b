// The host's reference-counted values as the plugin holds them: strings,
// memoryblocks, folderitems and class instances. Each begins (or, for a
// string, carries in its record) a magic word, so that a handle of the wrong
// kind is caught instead of misread. Every live handle is on its kind's list,
// which the accounting counts and the host's teardown empties.
#pragma once

#include <cstdint>
#include <string>

#include "host_interface.h"

namespace hostemu::detail {

struct ClassRecord;

enum : uint32_t {
  kStringMagic = 0x53747231,  // "Str1"
  kBlockMagic = 0x4d656d31,   // "Mem1"
  kFolderMagic = 0x466c6431,  // "Fld1"
  kObjectMagic = 0x4f626a31,  // "Obj1"
};

// An intrusive list of live handles of one kind.
template <class T>
struct LiveList {
  T *head = nullptr;
  int64_t count = 0;
  void Add(T *item) {
    item->prev = nullptr;
    item->next = head;
    if (head) head->prev = item;
    head = item;
    ++count;
  }
  void Remove(T *item) {
    if (item->prev)
      item->prev->next = item->next;
    else
      head = item->next;
    if (item->next) item->next->prev = item->prev;
    item->prev = item->next = nullptr;
    --count;
  }
};

// A host string. The record comes first: older plugins read it directly.
// Its storage holds one byte of the host's, the text, and a zero byte.
// A string of a page or more keeps its storage in a block of its own, placed
// so that the text starts on a page boundary; smaller ones carry it after
// the record.
struct HostString {
  REALstringRecord record;  // hostPrivate0 holds kStringMagic
  int32_t refs;             // every reference, the host's own included
  int32_t valueRefs;        // the references held by Values: never the plugin's to release
  int32_t locks;
  uint32_t encoding;
  void *storageBlock;  // the storage's own block; null when it follows the record
  HostString *prev;
  HostString *next;

  const char *text() const { return record.storage + 1; }
  int32_t length() const { return record.length; }
};

struct HostBlock {
  uint32_t magic;
  int32_t refs;
  int32_t valueRefs;
  int32_t size;
  HostBlock *prev;
  HostBlock *next;
  uint8_t *data;  // from the host's BlockMemory
  uint8_t *bytes() { return data; }
};

struct HostFolder {
  uint32_t magic;
  int32_t refs;
  int32_t valueRefs;
  std::string path;
  HostFolder *prev;
  HostFolder *next;
  int32_t lastError = 0;  // the item's LastErrorCode, kept for host programs
};

// An instance: this header, then the data of each class of its chain at the
// offsets the classes' records were given at registration.
struct HostObject {
  uint32_t magic;
  int32_t refs;
  int32_t valueRefs;
  const ClassRecord *cls;
  HostObject *prev;
  HostObject *next;
};
// Instance data starts 16-byte aligned after the header.
constexpr uint32_t kObjectHeaderSize = (sizeof(HostObject) + 15) & ~15u;

inline HostString *AsString(REALstring s) {
  auto *h = reinterpret_cast<HostString *>(s);
  return h && h->record.hostPrivate0 == kStringMagic ? h : nullptr;
}
inline HostBlock *AsBlock(REALmemoryBlock m) {
  auto *h = reinterpret_cast<HostBlock *>(m);
  return h && h->magic == kBlockMagic ? h : nullptr;
}
inline HostFolder *AsFolder(REALfolderItem f) {
  auto *h = reinterpret_cast<HostFolder *>(f);
  return h && h->magic == kFolderMagic ? h : nullptr;
}
inline HostObject *AsObject(REALobject o) {
  auto *h = reinterpret_cast<HostObject *>(o);
  return h && h->magic == kObjectMagic ? h : nullptr;
}

}  // namespace hostemu::detail
