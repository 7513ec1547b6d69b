// The memory behind memoryblocks, host strings and string data, placed as a
// Mac host's allocator places it: blocks of a page or more start on a page
// boundary, smaller ones on 16 bytes, and large freed blocks are kept for the
// next allocation instead of going back to the kernel, so that a program that
// makes and drops a large block per call does not fault in fresh pages each
// time. Every block is one the C library's free accepts, since a plugin may
// release string data with free on a host without "PluginDisposeStringData".
// Used from the host's thread only.
#pragma once

#include <cstddef>
#include <vector>

namespace hostemu::detail {

class BlockMemory {
 public:
  // hostLike false: calloc and malloc as they come, with the C library's
  // default placement and reuse, for comparison.
  explicit BlockMemory(bool hostLike) : hostLike_(hostLike) {}
  ~BlockMemory();
  BlockMemory(const BlockMemory &) = delete;
  BlockMemory &operator=(const BlockMemory &) = delete;

  // At least size bytes (a size of 0 gives a block all the same), zero-filled
  // when asked; null when there is no memory.
  void *Allocate(size_t size, bool zeroed);
  void Free(void *bytes);  // null is ignored

  static constexpr size_t kPageSize = 4096;

 private:
  struct Kept {
    void *bytes;
    size_t size;
  };
  void *Reuse(size_t size);
  void Trim(size_t limit);

  bool hostLike_;
  std::vector<Kept> kept_;  // oldest first
  size_t keptBytes_ = 0;
};

}  // namespace hostemu::detail
