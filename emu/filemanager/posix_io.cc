/*
 * Wraps statx, pread and pwrite so that callers see OSErr codes instead of errno. Both stat entry
 * points go through StatAt, which fills a FileStat that SameObject can later compare with another.
 * The two transfer loops add to *done as bytes move, so after an error it still tells how much was
 * transferred before it.
 */
#include "posix_io.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "errors.h"

namespace fm {
namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_BTIME;

// Caps one system call's transfer so that sizes fit ssize_t on i386.
constexpr uint64_t kMaxChunk = 1u << 30;

OSErr StatAt(int dirfd, const char *path, int flags, FileStat *st) {
  struct statx sx;
  if (statx(dirfd, path, flags, kStatxMask, &sx) != 0) return LastErrnoToOSErr();
  // statx gives the device as two halves; joining them yields one number that can be compared and
  // stored.
  st->dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st->ino = sx.stx_ino;
  st->mode = sx.stx_mode;
  st->size = static_cast<int64_t>(sx.stx_size);
  st->blocks = static_cast<int64_t>(sx.stx_blocks);
  st->blksize = sx.stx_blksize;
  // The returned mask tells what the file system really supplied, so an unsupported birth time is
  // recorded as absent and not as a real time of zero.
  st->hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
  st->birthSec = st->hasBirthTime ? sx.stx_btime.tv_sec : 0;
  st->birthNsec = st->hasBirthTime ? sx.stx_btime.tv_nsec : 0;
  return noErr;
}

}  // namespace

bool FileStat::IsDirectory() const { return S_ISDIR(mode); }
bool FileStat::IsRegular() const { return S_ISREG(mode); }

bool FileStat::SameObject(const FileStat &other) const {
  if (dev != other.dev || ino != other.ino) return false;
  // A birth time known on one side only does not count against a match; device and inode then
  // decide alone.
  if (hasBirthTime && other.hasBirthTime) return birthSec == other.birthSec && birthNsec == other.birthNsec;
  return true;
}

OSErr StatPath(const char *path, FileStat *st) { return StatAt(AT_FDCWD, path, 0, st); }

OSErr StatFd(int fd, FileStat *st) { return StatAt(fd, "", AT_EMPTY_PATH, st); }

OSErr PreadFull(int fd, void *buf, uint64_t count, int64_t offset, uint64_t *done) {
  *done = 0;
  auto *p = static_cast<char *>(buf);
  // Nearly every read is whole at the first call, which needs none of the
  // loop's 64-bit bookkeeping; the loop finishes the others.
  if (count > 0 && count <= kMaxChunk) {
    // A short count or EINTR falls through to the loop: if 60 of 100 bytes arrive here, the loop
    // asks for 40 at offset + 60.
    ssize_t n = pread(fd, p, static_cast<size_t>(count), static_cast<off_t>(offset));
    if (n == 0) return noErr;
    if (n > 0)
      *done = static_cast<uint64_t>(n);
    else if (errno != EINTR)
      return LastErrnoToOSErr();
  }
  while (*done < count) {
    uint64_t chunk = count - *done < kMaxChunk ? count - *done : kMaxChunk;
    ssize_t n =
        pread(fd, p + *done, static_cast<size_t>(chunk), static_cast<off_t>(offset + static_cast<int64_t>(*done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastErrnoToOSErr();
    }
    // Zero bytes means the end of the file, which is success with *done below count.
    if (n == 0) break;
    *done += static_cast<uint64_t>(n);
  }
  return noErr;
}

OSErr PwriteFull(int fd, const void *buf, uint64_t count, int64_t offset, uint64_t *done) {
  *done = 0;
  const auto *p = static_cast<const char *>(buf);
  while (*done < count) {
    // A 3 GiB request goes out as three calls of at most 1 GiB each.
    uint64_t chunk = count - *done < kMaxChunk ? count - *done : kMaxChunk;
    ssize_t n =
        pwrite(fd, p + *done, static_cast<size_t>(chunk), static_cast<off_t>(offset + static_cast<int64_t>(*done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastErrnoToOSErr();
    }
    *done += static_cast<uint64_t>(n);
  }
  return noErr;
}

}  // namespace fm
