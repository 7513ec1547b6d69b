#include "block_memory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace hostemu::detail {
namespace {

// What the kept blocks may add up to, and how many there may be: enough for
// the few large blocks a transfer loop has alive at once (a memoryblock or
// string, its string data, a plugin's own), each up to 16 MiB.
constexpr size_t kKeptBytesLimit = size_t{64} << 20;
constexpr size_t kKeptCountLimit = 16;

size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) & ~(unit - 1); }

void *Aligned(size_t alignment, size_t size) {
  void *bytes = nullptr;
  return posix_memalign(&bytes, alignment, size) == 0 ? bytes : nullptr;
}

}  // namespace

BlockMemory::~BlockMemory() { Trim(0); }

void *BlockMemory::Allocate(size_t size, bool zeroed) {
  if (!hostLike_) return zeroed ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
  void *bytes = nullptr;
  if (size < kPageSize) {
    bytes = Aligned(16, RoundUp(size ? size : 1, 16));
  } else {
    bytes = Reuse(size);
    if (!bytes) bytes = Aligned(kPageSize, RoundUp(size, kPageSize));
    if (!bytes && !kept_.empty()) {
      Trim(0);
      bytes = Aligned(kPageSize, RoundUp(size, kPageSize));
    }
  }
  if (bytes && zeroed) std::memset(bytes, 0, size);
  return bytes;
}

// The smallest kept block that holds size bytes without wasting more than
// half of itself.
void *BlockMemory::Reuse(size_t size) {
  size_t best = kept_.size();
  for (size_t i = 0; i < kept_.size(); ++i) {
    const size_t have = kept_[i].size;
    if (have >= size && have / 2 <= size && (best == kept_.size() || have < kept_[best].size)) best = i;
  }
  if (best == kept_.size()) return nullptr;
  void *bytes = kept_[best].bytes;
  keptBytes_ -= kept_[best].size;
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
  return bytes;
}

void BlockMemory::Free(void *bytes) {
  if (!bytes) return;
  // Only blocks placed on a page are kept: those are the large ones.
  const bool large = hostLike_ && reinterpret_cast<uintptr_t>(bytes) % kPageSize == 0;
  const size_t size = large ? malloc_usable_size(bytes) : 0;
  if (size < kPageSize || size > kKeptBytesLimit) {
    std::free(bytes);
    return;
  }
  kept_.push_back({bytes, size});
  keptBytes_ += size;
  Trim(kKeptBytesLimit);
}

// Gives the oldest kept blocks back until the rest fit the limit.
void BlockMemory::Trim(size_t limit) {
  size_t drop = 0;
  size_t bytes = keptBytes_;
  while (drop < kept_.size() && (bytes > limit || kept_.size() - drop > kKeptCountLimit)) {
    bytes -= kept_[drop].size;
    std::free(kept_[drop].bytes);
    ++drop;
  }
  kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(drop));
  keptBytes_ = bytes;
}

}  // namespace hostemu::detail
