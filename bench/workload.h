// What the benchmarks do, independent of the layer they go through: the same
// copy, the same run of small transfers, the same metadata calls, so that a
// plugin variant and its raw baseline make exactly the same requests.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// A streaming copy of `source` into a new file `destination` in blocks of
// `block` bytes. The destination is removed, untimed, before each run.
struct CopyJob {
  std::string source;
  std::string destination;
  int32_t block = 0;
};

// Reads of the whole of `source`, or writes of `bytes` bytes (the source's
// first chunk each time) to a new file `destination`, `chunk` bytes a call.
// The destination is removed, untimed, before each run.
struct TransferJob {
  std::string source;
  std::string destination;
  int32_t chunk = 0;
  int64_t bytes = 0;  // the source's size, a multiple of chunk
};

// `calls` transfers of `width` bytes each, consecutive, over the first
// `region` bytes of `path`, going back to its start whenever the region is
// used up. The region is small enough to stay in the page cache and in the
// processor's caches, so that the per-call cost is what shows.
struct SmallJob {
  std::string path;
  int32_t width = 0;
  int64_t calls = 0;
  int64_t region = 0;
};

// `calls` metadata calls on the existing file `path`.
struct MetadataJob {
  std::string path;
  int64_t calls = 0;
};

}  // namespace bench
