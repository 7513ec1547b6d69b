#include "errors.h"

#include <errno.h>

namespace fm {

OSErr ErrnoToOSErr(int err) {
  switch (err) {
    case 0:
      return noErr;
    case ENOENT:
      return fnfErr;
    case ENOTDIR:
      return dirNFErr;
    case EEXIST:
      return dupFNErr;
    // Mac OS X answers a write open refused by the file's permissions with
    // the AFP code; EPERM (immutable or append-only files) is the classic
    // permission error.
    case EACCES:
      return afpAccessDenied;
    case EPERM:
      return permErr;
    case EROFS:
      return wPrErr;
    case ENOSPC:
      return dskFulErr;
    // A file or offset beyond what the volume can hold is a full disk to a
    // File Manager caller.
    case EFBIG:
      return dskFulErr;
    case EDQUOT:
      return errFSQuotaExceeded;
    case ENAMETOOLONG:
      return errFSNameTooLong;
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return fBsyErr;
    case EISDIR:
      return notAFileErr;
    case EMFILE:
    case ENFILE:
      return tmfoErr;
    case ENOMEM:
      return mFulErr;
    case EINVAL:
      return paramErr;
    case EOPNOTSUPP:
      return errFSOperationNotSupported;
    default:
      return ioErr;
  }
}

OSErr LastErrnoToOSErr() { return ErrnoToOSErr(errno); }

OSErr SystemResult(int returned) { return returned == 0 ? OSErr{noErr} : LastErrnoToOSErr(); }

}  // namespace fm
