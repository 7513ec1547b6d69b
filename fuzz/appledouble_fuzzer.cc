// The AppleDouble sidecar reader on arbitrary bytes: a sidecar it accepts
// has every entry it reports inside the file, and stays acceptable when its
// resource fork, if last, is emptied the way a truncation does it.
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "appledouble.h"

namespace ad = fm::appledouble;

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int fd = memfd_create("sidecar", 0);
  Require(fd >= 0);
  Require(ftruncate(fd, 0) == 0);
  Require(size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  ad::Layout layout;
  if (ad::ReadLayout(fd, &layout) != noErr) return 0;
  if (layout.hasFinderInfo) Require(uint64_t{layout.finderInfoOffset} + layout.finderInfoLength <= size);
  uint8_t finderInfo[ad::kFinderInfoSize];
  Require(ad::ReadFinderInfo(fd, layout, finderInfo) == noErr);
  if (!layout.hasResourceFork) return 0;
  Require(uint64_t{layout.resourceOffset} + layout.resourceLength <= size);
  Require(layout.ResourceLength() <= layout.resourceLength);
  if (!layout.resourceIsLast) return 0;

  Require(ad::StoreResourceLength(fd, 0, &layout) == noErr);
  ad::Layout again;
  Require(ad::ReadLayout(fd, &again) == noErr);
  Require(again.hasResourceFork && again.resourceLength == 0 && again.resourceOffset == layout.resourceOffset);
  return 0;
}
