// Host strings: one block holding the record, the counts and the storage.
#include <cstdlib>
#include <cstring>

#include "core.h"
#include "text_encoding.h"

namespace hostemu::detail {

// Gives a string with one reference, or null for a negative length, missing bytes or no memory.
// Null bytes with length 0 make an empty string.
HostString *Core::NewString(const char *bytes, int32_t length, uint32_t encoding) {
  if (length < 0 || (length > 0 && !bytes)) return nullptr;
  // Two bytes more than the text: the length byte before it and the zero after it.
  const size_t storageSize = static_cast<size_t>(length) + 2;
  // From one page up the text gets its own block and starts on that block's second page. A text of
  // exactly kPageSize bytes makes a block of 2 * kPageSize + 1.
  const bool ownBlock = static_cast<size_t>(length) >= BlockMemory::kPageSize;
  auto *s = static_cast<HostString *>(std::malloc(sizeof(HostString) + (ownBlock ? 0 : storageSize)));
  if (!s) return nullptr;
  char *storage = reinterpret_cast<char *>(s + 1);
  s->storageBlock = nullptr;
  if (ownBlock) {
    // The byte before the text ends the block's first page.
    s->storageBlock = memory_.Allocate(BlockMemory::kPageSize - 1 + storageSize, false);
    if (!s->storageBlock) {
      std::free(s);
      return nullptr;
    }
    storage = static_cast<char *>(s->storageBlock) + BlockMemory::kPageSize - 1;
  }
  // The host's byte before the text holds the short length, as a Pascal string would.
  storage[0] = static_cast<char>(length > 255 ? 255 : length);
  if (length > 0) std::memcpy(storage + 1, bytes, static_cast<size_t>(length));
  storage[length + 1] = '\0';
  s->record.hostPrivate0 = kStringMagic;
  s->record.storage = storage;
  s->record.hostPrivate8 = 0;
  s->record.length = length;
  s->refs = 1;
  s->valueRefs = 0;
  s->locks = 0;
  s->encoding = encoding;
  strings_.Add(s);
  return s;
}

HostString *Core::ConvertString(const HostString *source, uint32_t encoding) {
  std::optional<std::string> bytes =
      Transcode(std::string_view(source->text(), static_cast<size_t>(source->length())), source->encoding, encoding);
  if (!bytes) return nullptr;
  return NewString(bytes->data(), static_cast<int32_t>(bytes->size()), encoding);
}

void Core::Release(HostString *s) {
  if (--s->refs > 0) return;
  // Locks still held go with the string, so they are taken off the total too.
  stringLocks_ -= s->locks;
  FreeString(s);
}

void Core::FreeString(HostString *s) {
  strings_.Remove(s);
  // Cleared before the memory is given back, so the record no longer carries the mark of a live
  // string.
  s->record.hostPrivate0 = 0;
  memory_.Free(s->storageBlock);
  std::free(s);
}

void Core::Lock(HostString *s) {
  ++s->locks;
  // A lock holds a reference as well, which Unlock gives back.
  ++s->refs;
  ++stringLocks_;
}

void Core::Unlock(HostString *s) {
  // References counted in valueRefs are not the plugin's to release: with refs and valueRefs both
  // 2 it holds none, and the call is a fault.
  if (s->refs - s->valueRefs <= 0) {
    Fault("REALUnlockString: the plugin releases a reference to a string that it does not hold");
    return;
  }
  // A reference may be held without a lock, as after NewString; then only the reference is
  // dropped.
  if (s->locks > 0) {
    --s->locks;
    --stringLocks_;
  }
  Release(s);
}

}  // namespace hostemu::detail
