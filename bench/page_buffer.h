// A transfer buffer that starts on a page boundary.
//
// Where a buffer starts within its page matters to copies between it and
// the page cache: glibc hands out large blocks at a page offset of 16 (the
// block header of an mmap'd chunk), and every kernel copy between such a
// buffer and a page-aligned cache page then runs into 4K aliasing, at about
// half speed on this machine. The baselines use page-aligned buffers so that
// they are the machine's limit whatever the allocator does.
#pragma once

#include <cstdlib>
#include <memory>

#include "harness.h"

namespace bench {

inline std::shared_ptr<char> PageAlignedBuffer(size_t size) {
  void *p = std::aligned_alloc(4096, (size + 4095) / 4096 * 4096);
  if (!p) Die("out of memory for a %zu-byte buffer", size);
  return std::shared_ptr<char>(static_cast<char *>(p), std::free);
}

}  // namespace bench
