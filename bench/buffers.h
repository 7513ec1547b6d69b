// The baselines' transfer buffers: page-aligned.
#pragma once

#include <cstdlib>
#include <memory>

#include "harness.h"

namespace bench {

// Where a buffer starts within its page matters to copies between it and
// the page cache: glibc hands out large blocks 16 bytes past a page boundary
// (the header of an mmap'd chunk), and a kernel copy from a page-aligned
// cache page into a buffer that starts a few bytes past a page runs into 4K
// aliasing, several times slower on some machines (the copy benchmarks show
// it). The baselines use page-aligned buffers so that they are the
// machine's limit whatever the allocator does.
inline std::shared_ptr<char> PageAlignedBuffer(size_t size) {
  void *p = std::aligned_alloc(4096, (size + 4095) / 4096 * 4096);
  if (!p) Die("out of memory for a %zu-byte buffer", size);
  return std::shared_ptr<char>(static_cast<char *>(p), std::free);
}

}  // namespace bench
