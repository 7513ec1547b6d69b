#include "errors.h"

#include <errno.h>

#include <optional>

namespace fm {

namespace {

// The result code where the context gives the errno a meaning of its own.
std::optional<OSErr> InContext(int err, ErrnoContext context) {
  switch (context) {
    case ErrnoContext::kRemoveFolder:
      if (err == EEXIST) return fBsyErr;
      break;
    case ErrnoContext::kResolvePath:
      if (err == ENOTDIR) return fnfErr;
      break;
    case ErrnoContext::kSidecar:
      if (err == ENOENT || err == ENAMETOOLONG) return noErr;
      break;
    case ErrnoContext::kAny: break;
  }
  return std::nullopt;
}

}  // namespace

OSErr ErrnoToOSErr(int err, ErrnoContext context) {
  if (std::optional<OSErr> meant = InContext(err, context)) return *meant;
  switch (err) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    // Mac OS X answers a write open refused by the file's permissions with
    // the AFP code; EPERM (immutable or append-only files) is the classic
    // permission error.
    case EACCES: return afpAccessDenied;
    case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENOSPC: return dskFulErr;
    // A file or offset beyond what the volume can hold is a full disk to a
    // File Manager caller.
    case EFBIG: return dskFulErr;
    case EDQUOT: return errFSQuotaExceeded;
    case ENAMETOOLONG: return errFSNameTooLong;
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return fBsyErr;
    case EISDIR: return notAFileErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case ENOMEM: return mFulErr;
    case EINVAL: return paramErr;
    case EOPNOTSUPP: return errFSOperationNotSupported;
    default: return ioErr;
  }
}

OSErr LastErrnoToOSErr(ErrnoContext context) { return ErrnoToOSErr(errno, context); }

OSErr SystemResult(int returned, ErrnoContext context) {
  return returned == 0 ? OSErr{noErr} : LastErrnoToOSErr(context);
}

}  // namespace fm
