// Transfer buffers: the baselines' page-aligned one, and the blocks that the
// plugin's read path takes for each call, made the same way in plain C.
#pragma once

#include <cstdlib>
#include <cstring>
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

// The read path's zero-filled temporary of `size` bytes.
inline char *NewTemporary(size_t size) {
  char *temporary = static_cast<char *>(std::calloc(size, 1));
  if (!temporary) Die("out of memory for a %zu-byte temporary", size);
  return temporary;
}

// The read path's result: a new zero-filled block (the host's memoryblock)
// holding the `n` bytes read; the temporary is released. Free the result.
inline char *CopyToNewBlock(char *temporary, size_t n) {
  char *block = static_cast<char *>(std::calloc(n, 1));
  if (!block) Die("out of memory for a %zu-byte block", n);
  std::memcpy(block, temporary, n);
  std::free(temporary);
  return block;
}

}  // namespace bench
