/*
 * Opens or creates a sidecar and hands back its descriptor with the parsed layout, and works out
 * the disk space its resource fork takes. On success with *fd not -1, the caller owns the
 * descriptor; on failure it is closed here.
 */
#include "sidecar.h"

#include <fcntl.h>
#include <unistd.h>

#include "errors.h"

namespace fm {

OSErr OpenSidecar(const std::string &sidecarPath, int flags, int *fd, appledouble::Layout *layout) {
  *fd = open(sidecarPath.c_str(), flags | O_CLOEXEC);
  if (*fd < 0) {
    *layout = appledouble::Layout();
    return LastErrnoToOSErr(ErrnoContext::kSidecar);
  }
  OSErr err = appledouble::ReadLayout(*fd, layout);
  if (err != noErr) {
    close(*fd);
    *fd = -1;
  }
  return err;
}

OSErr CreateSidecar(const std::string &sidecarPath, const uint8_t finderInfo[appledouble::kFinderInfoSize], int *fd,
                    appledouble::Layout *layout) {
  *fd = open(sidecarPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (*fd < 0) return LastErrnoToOSErr();
  OSErr err = appledouble::WriteFresh(*fd, finderInfo, layout);
  if (err != noErr) {
    close(*fd);
    *fd = -1;
    // O_EXCL guarantees that this call made the file, so removing it cannot destroy an existing
    // sidecar, and a retry will not meet a half-written one.
    unlink(sidecarPath.c_str());
  }
  return err;
}

int64_t ResourcePhysicalSize(const FileStat &sidecar, const appledouble::Layout &layout) {
  int64_t block = sidecar.blksize > 0 ? sidecar.blksize : 512;
  int64_t allocated = sidecar.blocks * 512;
  // With 4096-byte blocks, a fork at offset 5000 starts in the block at 4096; if 12288 bytes are
  // allocated, the result is 8192.
  int64_t firstBlock = layout.resourceOffset / block * block;
  int64_t headerBlocksEnd = (int64_t{layout.resourceOffset} + block - 1) / block * block;
  if (layout.ResourceLength() == 0 && allocated <= headerBlocksEnd) return 0;
  return allocated > firstBlock ? allocated - firstBlock : 0;
}

}  // namespace fm
