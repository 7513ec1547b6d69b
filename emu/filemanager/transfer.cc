/*
 * Carries out one read or write on an access path. Transfer resolves the block's position mode
 * against the mark or the fork's end, calls the fork, then updates the mark. It does not check
 * permission or buffer itself, so CheckTransfer must have passed first.
 */
#include "transfer.h"

namespace fm {
namespace {

constexpr UInt16 kPositionModeMask = 0x0003;
// pleaseCacheMask, noCacheMask and rdVerifyMask: hints we may ignore.
constexpr UInt16 kCacheHintMask = 0x0004 | 0x0020 | 0x0040;

}  // namespace

OSErr ResolvePosition(UInt16 positionMode, SInt64 offset, const AccessPath &path, int64_t *position) {
  if ((positionMode & ~(kPositionModeMask | kCacheHintMask)) != 0) return errFSBadPosMode;
  int64_t base = 0;
  switch (positionMode & kPositionModeMask) {
    // The offset is ignored in this mode.
    case fsAtMark: *position = path.mark; return noErr;
    case fsFromStart: *position = offset; return noErr;
    case fsFromLEOF: {
      OSErr err = path.fork->LogicalSize(&base);
      if (err != noErr) return err;
      break;
    }
    case fsFromMark: base = path.mark; break;
  }
  // A negative sum is not refused here; Transfer does that. With an end of 100, offset -10 gives
  // 90.
  return __builtin_add_overflow(base, offset, position) ? posErr : noErr;
}

OSErr CheckTransfer(const AccessPath &path, bool write, const FSForkIOParam &pb) {
  if (write ? !path.CanWrite() : !path.CanRead()) return write ? wrPermErr : afpAccessDenied;
  // A null buffer is allowed when no bytes are requested.
  if (pb.buffer == nullptr && pb.requestCount > 0) return paramErr;
  return noErr;
}

OSErr Transfer(AccessPath &path, bool write, const FSForkIOParam &pb, uint32_t *actualCount) {
  *actualCount = 0;
  Fork &fork = *path.fork;
  int64_t pos = 0;
  OSErr err = ResolvePosition(pb.positionMode, pb.positionOffset, path, &pos);
  if (err != noErr) return err;
  if (pos < 0) return posErr;
  uint32_t done = 0;
  if (write) {
    err = fork.Write(pos, pb.buffer, pb.requestCount, &done);
    // The mark follows the bytes written even when the write failed part way.
    path.mark = pos + done;
    *actualCount = done;
    return err;
  }
  err = fork.Read(pos, pb.buffer, pb.requestCount, &done);
  *actualCount = done;
  path.mark = pos + done;
  // A full, non-empty read returns without asking for the fork's size.
  if (err != noErr || (done == pb.requestCount && pb.requestCount > 0)) return err;
  // Short (or empty) read: the end of the fork decides.
  int64_t length = 0;
  err = fork.LogicalSize(&length);
  if (err != noErr) return err;
  // With a length of 100, reading at 150 moves the mark back to 100 and gives eofErr; an empty
  // request at exactly 100 gives noErr.
  if (pos > length) path.mark = length;
  return done < pb.requestCount || pos > length ? eofErr : noErr;
}

}  // namespace fm
