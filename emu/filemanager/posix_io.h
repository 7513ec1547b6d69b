// Thin POSIX helpers: stat through statx (for birth times), and whole
// transfers that retry short and interrupted reads and writes.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "file_manager.h"

namespace fm {

struct FileStat {
  uint64_t dev = 0;
  uint64_t ino = 0;
  uint32_t mode = 0;
  int64_t size = 0;
  int64_t blocks = 0;   // 512-byte units allocated
  int64_t blksize = 0;  // the file system's preferred block size
  bool hasBirthTime = false;
  int64_t birthSec = 0;
  uint32_t birthNsec = 0;

  bool IsDirectory() const;
  bool IsRegular() const;
  // Same object: same device, inode and, where both are known, birth time.
  bool SameObject(const FileStat &other) const;
};

// Each gives noErr or the mapped errno.
OSErr StatPath(const char *path, FileStat *st);
OSErr StatFd(int fd, FileStat *st);

// Reads up to count bytes at offset, stopping early only at the end of the
// file; *done says how many arrived.
OSErr PreadFull(int fd, void *buf, uint64_t count, int64_t offset, uint64_t *done);
// Writes count bytes at offset; *done says how many were written.
OSErr PwriteFull(int fd, const void *buf, uint64_t count, int64_t offset, uint64_t *done);

}  // namespace fm
