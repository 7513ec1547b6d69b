// The one place where errno values become File Manager result codes.
#pragma once

#include "file_manager.h"

namespace fm {

// What the failed system call was doing, where the same errno means another
// result code than it does elsewhere.
enum class ErrnoContext {
  kAny,
  // rmdir: some systems say EEXIST, not ENOTEMPTY, for a folder that holds
  // something: the folder is busy.
  kRemoveFolder,
  // realpath: ENOTDIR is a path that goes on through a file, so that
  // nothing by that name exists.
  kResolvePath,
  // Opening or removing a `._name` sidecar: none there (ENOENT), or a name
  // within two bytes of the longest with no room for one (ENAMETOOLONG),
  // is a file with no resource fork and no Finder info, not an error.
  kSidecar,
};

// The result code the File Manager gives for a failed system call.
OSErr ErrnoToOSErr(int err, ErrnoContext context = ErrnoContext::kAny);

// The result code for the errno of the system call that just failed.
OSErr LastErrnoToOSErr(ErrnoContext context = ErrnoContext::kAny);

// noErr for a system call that returned 0, else its errno's result code.
OSErr SystemResult(int returned, ErrnoContext context = ErrnoContext::kAny);

}  // namespace fm
