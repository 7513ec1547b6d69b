// AppleDouble version 2 sidecars ("._name" beside the file), which hold a
// file's resource fork and Finder info on volumes without forks.
//
// Format (big-endian): a 26-byte header (magic, version, 16 bytes of filler,
// entry count), then 12-byte descriptors (id, offset, length), then the
// entries' bytes. We write the minimal layout macOS, netatalk and Samba all
// read: Finder info (id 9) at 50 for 32 bytes, then the resource fork (id 2)
// at 82 and last, so that it grows in place. We read any valid layout,
// including macOS's own, whose Finder info entry is 3760 bytes (Finder info
// plus an extended-attribute block) with the resource fork at 0xEE2, and
// treat its 286-byte placeholder fork as empty. Everything outside the
// resource fork's bytes and length field is left as it was. A valid sidecar
// without a resource fork entry (which none of the three writes) reads as an
// empty fork; growing it would mean moving the other entries, and is refused
// like the growth of a fork that is not last.
#pragma once

#include <stdint.h>

#include "file_manager.h"

namespace fm::appledouble {

inline constexpr uint32_t kResourceForkId = 2;
inline constexpr uint32_t kFinderInfoId = 9;
inline constexpr uint32_t kFinderInfoSize = 32;
// Descriptors a sidecar may have; netatalk writes at most 16.
inline constexpr uint32_t kMaxEntries = 64;

// A sidecar that breaks the format's rules is never trusted: calls on the
// resource fork or Finder info it holds give this code and touch nothing.
// So does growing a resource fork that cannot grow in place.
inline constexpr OSErr kCorruptSidecar = ioErr;

struct Layout {
  bool hasFinderInfo = false;
  uint32_t finderInfoOffset = 0;
  uint32_t finderInfoLength = 0;
  bool hasResourceFork = false;
  uint32_t resourceOffset = 0;    // where the fork's bytes begin
  uint32_t resourceLength = 0;    // as stored (286 for the placeholder)
  uint32_t resourceLengthAt = 0;  // where the descriptor's length field is
  bool resourceIsLast = false;    // no entry lies after it: it may grow
  bool placeholder = false;       // macOS's blank fork, read as empty

  // The resource fork's logical length.
  uint32_t ResourceLength() const { return placeholder ? 0 : resourceLength; }
};

// Reads and checks the header of the sidecar open on fd.
OSErr ReadLayout(int fd, Layout *layout);

// Reads the 32 bytes of Finder info (zeros where the entry is absent or
// shorter).
OSErr ReadFinderInfo(int fd, const Layout &layout, uint8_t finderInfo[kFinderInfoSize]);

// Writes a new sidecar into the empty file fd: the given Finder info and an
// empty resource fork.
OSErr WriteFresh(int fd, const uint8_t finderInfo[kFinderInfoSize], Layout *layout);

// Stores a new resource fork length in its descriptor.
OSErr StoreResourceLength(int fd, uint32_t length, Layout *layout);

}  // namespace fm::appledouble
