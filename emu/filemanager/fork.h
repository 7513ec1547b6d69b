// One fork of one file, shared by every access path open on it, so that all
// paths see one length and one content: one open file (the file itself for
// the data fork, its sidecar for the resource fork) and, for the resource
// fork, the sidecar's layout. Callers hold `io` around every member call.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "appledouble.h"
#include "refs.h"

namespace fm {

enum class ForkKind { kData, kResource };

struct AccessPath;

class Fork {
 public:
  // Opens a fork of the regular file `file` for reading, writing or both.
  static OSErr Open(const Object &file, ForkKind kind, bool read, bool write, std::shared_ptr<Fork> *out);
  ~Fork();
  Fork(const Fork &) = delete;
  Fork &operator=(const Fork &) = delete;

  ForkKind kind() const { return kind_; }
  // The file, as it was when the fork was opened.
  Object File() const { return {path_, identity_}; }

  // Serialises transfers, size changes and the marks of `paths`.
  std::mutex io;
  // The access paths open on this fork (guarded by io).
  std::vector<AccessPath *> paths;
  // Asynchronous requests submitted and completed on this fork (guarded by
  // the lock of OpenForks), so that synchronous calls can wait their turn.
  uint64_t submitted = 0;
  uint64_t completed = 0;

  // Lets a path that needs more access (reading, writing) than the paths
  // open so far join them.
  OSErr Widen(bool read, bool write);
  OSErr LogicalSize(int64_t *size);
  OSErr PhysicalSize(int64_t *size);
  // Transfers up to count bytes at pos; fewer only at the end of the fork.
  OSErr Read(int64_t pos, void *buffer, uint32_t count, uint32_t *done);
  // Writes count bytes at pos, extending the fork when they reach past it.
  OSErr Write(int64_t pos, const void *buffer, uint32_t count, uint32_t *done);
  OSErr SetLogicalSize(int64_t size);
  // Reserves count bytes from pos without changing the logical size; with
  // allOrNothing a failure keeps nothing reserved past the end of the file.
  // *reserved is what the file system newly allocated.
  OSErr Allocate(int64_t pos, uint64_t count, bool allOrNothing, uint64_t *reserved);
  OSErr Flush();

 private:
  Fork(ForkKind kind, const Object &file);
  OSErr CheckFileAccess(bool read, bool write) const;
  OSErr EnsureSidecar();
  OSErr PrepareGrowth();

  const ForkKind kind_;
  const std::string path_;
  const std::string sidecarPath_;
  const FileStat identity_;
  int fd_ = -1;  // the file or its sidecar; -1 while the file has no sidecar
  bool readable_ = false;
  bool writable_ = false;
  appledouble::Layout layout_;
};

}  // namespace fm
