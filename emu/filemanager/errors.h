// The one place where errno values become File Manager result codes.
#pragma once

#include "file_manager.h"

namespace fm {

// The result code the File Manager gives for a failed system call.
OSErr ErrnoToOSErr(int err);

// The result code for the errno of the system call that just failed.
OSErr LastErrnoToOSErr();

// noErr for a system call that returned 0, else its errno's result code.
OSErr SystemResult(int returned);

}  // namespace fm
