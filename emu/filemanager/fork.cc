#include "fork.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "errors.h"
#include "names.h"
#include "sidecar.h"

namespace fm {
namespace {

// Opens path with flags and checks that it is still the object we expect.
OSErr OpenSame(const std::string &path, int flags, const FileStat &expected, int *fd) {
  *fd = open(path.c_str(), flags | O_CLOEXEC);
  if (*fd < 0) return LastErrnoToOSErr();
  FileStat st;
  OSErr err = StatFd(*fd, &st);
  if (err == noErr && !st.SameObject(expected)) err = fnfErr;
  if (err != noErr) {
    close(*fd);
    *fd = -1;
  }
  return err;
}

// The AppleDouble format keeps entry lengths in 32 bits.
constexpr int64_t kMaxResourceLength = UINT32_MAX;

// A data fork is opened with exactly the access its paths need, so that a
// file one may write but not read opens for writing alone.
int DataForkFlags(bool read, bool write) { return !write ? O_RDONLY : read ? O_RDWR : O_WRONLY; }

}  // namespace

Fork::Fork(ForkKind kind, const Object &file)
    : kind_(kind), path_(file.path), sidecarPath_(SidecarPath(file.path)), identity_(file.st) {}

Fork::~Fork() {
  if (fd_ >= 0) close(fd_);
}

OSErr Fork::Open(const Object &file, ForkKind kind, bool read, bool write, std::shared_ptr<Fork> *out) {
  std::shared_ptr<Fork> fork(new Fork(kind, file));
  OSErr err;
  if (kind == ForkKind::kData) {
    err = OpenSame(file.path, DataForkFlags(read, write), file.st, &fork->fd_);
  } else {
    err = fork->CheckFileAccess(read, write);
    if (err == noErr) err = OpenSidecar(fork->sidecarPath_, write ? O_RDWR : O_RDONLY, &fork->fd_, &fork->layout_);
  }
  if (err != noErr) return err;
  fork->readable_ = read;
  fork->writable_ = write;
  *out = std::move(fork);
  return noErr;
}

// Access to the resource fork is access to the file, as on a volume with
// real forks; the sidecar itself is always read, for its layout.
OSErr Fork::CheckFileAccess(bool read, bool write) const {
  if (!read && !write) return noErr;
  int fd = -1;
  OSErr err = OpenSame(path_, DataForkFlags(read, write), identity_, &fd);
  if (fd >= 0) close(fd);
  return err;
}

OSErr Fork::Widen(bool read, bool write) {
  bool addRead = read && !readable_, addWrite = write && !writable_;
  if (!addRead && !addWrite) return noErr;
  int fd = -1;
  OSErr err;
  if (kind_ == ForkKind::kData) {
    err = OpenSame(path_, DataForkFlags(readable_ || read, writable_ || write), identity_, &fd);
  } else {
    err = CheckFileAccess(addRead, addWrite);
    if (err == noErr && addWrite && fd_ >= 0) {
      FileStat sidecar;
      err = StatFd(fd_, &sidecar);
      if (err == noErr) err = OpenSame(sidecarPath_, O_RDWR, sidecar, &fd);
    }
  }
  if (err != noErr) return err;
  if (fd >= 0) {
    close(fd_);
    fd_ = fd;
  }
  readable_ = readable_ || read;
  writable_ = writable_ || write;
  return noErr;
}

OSErr Fork::LogicalSize(int64_t *size) {
  if (kind_ == ForkKind::kResource) {
    *size = fd_ < 0 ? 0 : layout_.ResourceLength();
    return noErr;
  }
  FileStat st;
  OSErr err = StatFd(fd_, &st);
  *size = err == noErr ? st.size : 0;
  return err;
}

OSErr Fork::PhysicalSize(int64_t *size) {
  *size = 0;
  if (fd_ < 0) return noErr;
  FileStat st;
  OSErr err = StatFd(fd_, &st);
  if (err != noErr) return err;
  *size = kind_ == ForkKind::kData ? st.blocks * 512 : ResourcePhysicalSize(st, layout_);
  return noErr;
}

OSErr Fork::Read(int64_t pos, void *buffer, uint32_t count, uint32_t *done) {
  *done = 0;
  uint64_t got = 0;
  OSErr err = noErr;
  if (kind_ == ForkKind::kData) {
    err = PreadFull(fd_, buffer, count, pos, &got);
  } else {
    int64_t length = fd_ < 0 ? 0 : layout_.ResourceLength();
    if (pos < length) {
      uint64_t n = std::min<uint64_t>(count, static_cast<uint64_t>(length - pos));
      err = PreadFull(fd_, buffer, n, layout_.resourceOffset + pos, &got);
    }
  }
  *done = static_cast<uint32_t>(got);
  return err;
}

OSErr Fork::Write(int64_t pos, const void *buffer, uint32_t count, uint32_t *done) {
  *done = 0;
  if (count == 0) return noErr;
  uint64_t written = 0;
  if (kind_ == ForkKind::kData) {
    if (pos > INT64_MAX - int64_t{count}) return dskFulErr;
    OSErr err = PwriteFull(fd_, buffer, count, pos, &written);
    *done = static_cast<uint32_t>(written);
    return err;
  }
  if (pos > kMaxResourceLength - int64_t{count}) return dskFulErr;
  int64_t length = fd_ < 0 ? 0 : layout_.ResourceLength();
  if (pos + int64_t{count} > length) {
    OSErr err = PrepareGrowth();
    if (err != noErr) return err;
  }
  OSErr err = PwriteFull(fd_, buffer, count, layout_.resourceOffset + pos, &written);
  *done = static_cast<uint32_t>(written);
  int64_t reached = pos + static_cast<int64_t>(written);
  if (reached > length) {
    OSErr stored = appledouble::StoreResourceLength(fd_, static_cast<uint32_t>(reached), &layout_);
    if (err == noErr) err = stored;
  }
  return err;
}

OSErr Fork::SetLogicalSize(int64_t size) {
  if (kind_ == ForkKind::kData) return SystemResult(ftruncate(fd_, size));
  if (size > kMaxResourceLength) return dskFulErr;
  int64_t length = fd_ < 0 ? 0 : layout_.ResourceLength();
  if (size == length) return noErr;
  int64_t fileEnd = int64_t{layout_.resourceOffset} + size;
  if (size > length) {
    OSErr err = PrepareGrowth();
    if (err != noErr) return err;
    if (ftruncate(fd_, int64_t{layout_.resourceOffset} + size) != 0) return LastErrnoToOSErr();
    return appledouble::StoreResourceLength(fd_, static_cast<uint32_t>(size), &layout_);
  }
  OSErr err = appledouble::StoreResourceLength(fd_, static_cast<uint32_t>(size), &layout_);
  if (err == noErr && layout_.resourceIsLast && ftruncate(fd_, fileEnd) != 0) err = LastErrnoToOSErr();
  return err;
}

OSErr Fork::Allocate(int64_t pos, uint64_t count, bool allOrNothing, uint64_t *reserved) {
  *reserved = 0;
  if (count == 0) return noErr;
  if (kind_ == ForkKind::kResource) {
    // Space past the longest fork the format can hold would never be used.
    if (count > uint64_t{kMaxResourceLength} || pos > kMaxResourceLength - static_cast<int64_t>(count))
      return dskFulErr;
    OSErr err = EnsureSidecar();
    if (err != noErr) return err;
    if (!layout_.hasResourceFork) return appledouble::kCorruptSidecar;
  }
  int64_t start = pos + (kind_ == ForkKind::kData ? 0 : int64_t{layout_.resourceOffset});
  if (count > static_cast<uint64_t>(INT64_MAX - start)) return dskFulErr;
  FileStat before;
  OSErr err = StatFd(fd_, &before);
  if (err != noErr) return err;
  int64_t length = static_cast<int64_t>(count);
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, start, length) != 0) {
    err = LastErrnoToOSErr();
    // A failed fallocate may keep part of the range; drop what lies past the
    // end of the file, where nothing can be lost.
    int64_t from = std::max(start, before.size);
    if (allOrNothing && from < start + length)
      fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, start + length - from);
  }
  FileStat after;
  if (StatFd(fd_, &after) == noErr && after.blocks > before.blocks && !(allOrNothing && err != noErr))
    *reserved = static_cast<uint64_t>(after.blocks - before.blocks) * 512;
  return err;
}

OSErr Fork::Flush() {
  if (fd_ < 0) return noErr;
  return SystemResult(fsync(fd_));
}

// The sidecar is made only when the resource fork first needs bytes on disk.
OSErr Fork::EnsureSidecar() {
  if (fd_ >= 0) return noErr;
  const uint8_t noFinderInfo[appledouble::kFinderInfoSize] = {};
  OSErr err = CreateSidecar(sidecarPath_, noFinderInfo, &fd_, &layout_);
  // Made by someone else since the fork was opened: use theirs.
  if (err == dupFNErr) err = OpenSidecar(sidecarPath_, O_RDWR, &fd_, &layout_);
  return err;
}

// Before the resource fork grows: it must have a sidecar, be the sidecar's
// last entry, hold no placeholder, and the file must end where it ends.
OSErr Fork::PrepareGrowth() {
  OSErr err = EnsureSidecar();
  if (err != noErr) return err;
  if (!layout_.hasResourceFork || !layout_.resourceIsLast) return appledouble::kCorruptSidecar;
  if (layout_.placeholder) {
    err = appledouble::StoreResourceLength(fd_, 0, &layout_);
    if (err != noErr) return err;
  }
  FileStat st;
  err = StatFd(fd_, &st);
  if (err != noErr) return err;
  int64_t end = int64_t{layout_.resourceOffset} + layout_.resourceLength;
  if (st.size != end && ftruncate(fd_, end) != 0) return LastErrnoToOSErr();
  return noErr;
}

}  // namespace fm
