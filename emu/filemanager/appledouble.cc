/*
 * Parses and writes the sidecar header that says where a file's Finder info and resource fork lie.
 * ReadLayout checks the header and descriptor table and reduces them to a Layout; WriteFresh fills
 * one for a new sidecar from the same constants it writes. ReadFinderInfo and StoreResourceLength
 * work from that Layout, so ReadLayout or WriteFresh must have filled it first. The Layout is the
 * caller's copy of what is on disk, and StoreResourceLength changes it only after its write
 * succeeds.
 */
#include "appledouble.h"

#include <string.h>

#include <algorithm>

#include "posix_io.h"

namespace fm::appledouble {
namespace {

constexpr uint32_t kMagic = 0x00051607;
constexpr uint32_t kVersion = 0x00020000;
constexpr uint32_t kHeaderSize = 26;
constexpr uint32_t kDescriptorSize = 12;
constexpr uint32_t kFreshEntries = 2;
constexpr uint32_t kFreshFinderInfoAt = kHeaderSize + kFreshEntries * kDescriptorSize;  // 50
constexpr uint32_t kFreshResourceAt = kFreshFinderInfoAt + kFinderInfoSize;             // 82

// macOS's empty resource fork: a 256-byte header and a 30-byte empty map,
// tagged at byte 16.
constexpr uint32_t kPlaceholderLength = 286;
constexpr uint32_t kPlaceholderTagAt = 16;
constexpr char kPlaceholderTag[] = "This resource fork intentionally left blank   ";

// Building the value byte by byte gives big-endian order on any host and needs no alignment, which
// matters because the descriptors start at byte 26.
uint32_t Load32(const uint8_t *p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t Load16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void Store32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
void Store16(uint8_t *p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

struct Entry {
  // at is the file position of the descriptor's own length field, kept so that the length can be
  // rewritten in place later.
  uint32_t id, offset, length, at;
  // The sum is taken in 64 bits: offset 0xFFFFFFFF with length 1 ends at 0x100000000 instead of
  // wrapping to 0 and passing the bounds checks.
  uint64_t End() const { return uint64_t{offset} + length; }
};

OSErr IsPlaceholder(int fd, const Layout &layout, bool *placeholder) {
  *placeholder = false;
  if (layout.resourceLength != kPlaceholderLength) return noErr;
  // The size counts the terminating NUL, so the tag on disk must be followed by a zero byte to
  // match.
  uint8_t tag[sizeof(kPlaceholderTag)];
  uint64_t got = 0;
  OSErr err = PreadFull(fd, tag, sizeof(tag), int64_t{layout.resourceOffset} + kPlaceholderTagAt, &got);
  if (err != noErr) return err;
  *placeholder = got == sizeof(tag) && memcmp(tag, kPlaceholderTag, sizeof(tag)) == 0;
  return noErr;
}

}  // namespace

OSErr ReadLayout(int fd, Layout *layout) {
  *layout = Layout();
  FileStat st;
  OSErr err = StatFd(fd, &st);
  if (err != noErr) return err;
  uint8_t header[kHeaderSize + kMaxEntries * kDescriptorSize];
  uint64_t got = 0;
  // Asks for at most 26 + 64 * 12 = 794 bytes and no more than the file holds; got then bounds
  // what may be parsed.
  err = PreadFull(fd, header, std::min<uint64_t>(sizeof(header), static_cast<uint64_t>(st.size)), 0, &got);
  if (err != noErr) return err;
  if (got < kHeaderSize || Load32(header) != kMagic || Load32(header + 4) != kVersion) return kCorruptSidecar;
  uint32_t count = Load16(header + 24);
  // A 16-bit count gives at most 26 + 65535 * 12 = 786446, so this cannot overflow although count
  // is only checked on the next line.
  uint32_t tableEnd = kHeaderSize + count * kDescriptorSize;
  if (count == 0 || count > kMaxEntries || tableEnd > got) return kCorruptSidecar;

  Entry entries[kMaxEntries];
  const Entry *finderInfo = nullptr;
  const Entry *resource = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t *d = header + kHeaderSize + i * kDescriptorSize;
    Entry &e = entries[i];
    e = {Load32(d), Load32(d + 4), Load32(d + 8), kHeaderSize + i * kDescriptorSize + 8};
    // Entries live after the descriptor table, end within the file and do
    // not wrap the format's 32-bit offsets.
    if (e.offset < tableEnd || e.End() > UINT32_MAX || e.End() > static_cast<uint64_t>(st.size)) return kCorruptSidecar;
    // Entries with other ids get the same bounds and overlap checks but are not recorded. A second
    // entry with either known id makes the sidecar corrupt.
    const Entry **slot = e.id == kResourceForkId ? &resource : e.id == kFinderInfoId ? &finderInfo : nullptr;
    if (slot != nullptr) {
      if (*slot != nullptr) return kCorruptSidecar;
      *slot = &e;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t j = i + 1; j < count; ++j) {
      const Entry &a = entries[i];
      const Entry &b = entries[j];
      // Ranges are half-open, so entries at 50 to 82 and 82 to 90 touch without overlapping. Empty
      // entries cover no bytes and may share an offset with another.
      if (a.length != 0 && b.length != 0 && a.offset < b.End() && b.offset < a.End()) return kCorruptSidecar;
    }
  }

  if (finderInfo != nullptr) {
    layout->hasFinderInfo = true;
    layout->finderInfoOffset = finderInfo->offset;
    layout->finderInfoLength = finderInfo->length;
  }
  if (resource != nullptr) {
    layout->hasResourceFork = true;
    layout->resourceOffset = resource->offset;
    layout->resourceLength = resource->length;
    layout->resourceLengthAt = resource->at;
    layout->resourceIsLast = std::all_of(entries, entries + count,
                                         [&](const Entry &e) { return &e == resource || e.End() <= resource->offset; });
    err = IsPlaceholder(fd, *layout, &layout->placeholder);
    if (err != noErr) return err;
  }
  return noErr;
}

OSErr ReadFinderInfo(int fd, const Layout &layout, uint8_t finderInfo[kFinderInfoSize]) {
  memset(finderInfo, 0, kFinderInfoSize);
  if (!layout.hasFinderInfo) return noErr;
  uint64_t got = 0;
  // A longer entry, such as macOS's 3760 bytes, gives only its first 32; a shorter one leaves the
  // zeros set above in the rest.
  return PreadFull(fd, finderInfo, std::min(layout.finderInfoLength, kFinderInfoSize), layout.finderInfoOffset, &got);
}

OSErr WriteFresh(int fd, const uint8_t finderInfo[kFinderInfoSize], Layout *layout) {
  uint8_t bytes[kFreshResourceAt] = {};
  Store32(bytes, kMagic);
  Store32(bytes + 4, kVersion);
  Store16(bytes + 24, kFreshEntries);
  uint8_t *d = bytes + kHeaderSize;
  Store32(d, kFinderInfoId);
  Store32(d + 4, kFreshFinderInfoAt);
  Store32(d + 8, kFinderInfoSize);
  Store32(d + 12, kResourceForkId);
  Store32(d + 16, kFreshResourceAt);
  Store32(d + 20, 0);
  memcpy(bytes + kFreshFinderInfoAt, finderInfo, kFinderInfoSize);
  uint64_t done = 0;
  OSErr err = PwriteFull(fd, bytes, sizeof(bytes), 0, &done);
  if (err != noErr) return err;
  *layout = Layout();
  layout->hasFinderInfo = true;
  layout->finderInfoOffset = kFreshFinderInfoAt;
  layout->finderInfoLength = kFinderInfoSize;
  layout->hasResourceFork = true;
  layout->resourceOffset = kFreshResourceAt;
  // The second descriptor's length field: 26 + 12 + 8 = 46. The stored length itself stays at the
  // zero that Layout() set.
  layout->resourceLengthAt = kHeaderSize + kDescriptorSize + 8;
  layout->resourceIsLast = true;
  return noErr;
}

OSErr StoreResourceLength(int fd, uint32_t length, Layout *layout) {
  uint8_t bytes[4];
  Store32(bytes, length);
  uint64_t done = 0;
  OSErr err = PwriteFull(fd, bytes, sizeof(bytes), layout->resourceLengthAt, &done);
  if (err != noErr) return err;
  layout->resourceLength = length;
  // While this flag is set ResourceLength() gives 0, so it must be cleared for the stored length
  // to count.
  layout->placeholder = false;
  return noErr;
}

}  // namespace fm::appledouble
