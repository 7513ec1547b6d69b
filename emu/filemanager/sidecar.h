// Sidecar files on disk: opening, creating and sizing them.
#pragma once

#include <stdint.h>

#include <string>

#include "appledouble.h"
#include "posix_io.h"

namespace fm {

// Opens the sidecar with flags (O_RDONLY or O_RDWR) and reads its layout;
// *fd is -1 (and the result noErr) when there is no sidecar.
OSErr OpenSidecar(const std::string &sidecarPath, int flags, int *fd, appledouble::Layout *layout);

// Creates a new sidecar holding finderInfo and an empty resource fork, open
// for reading and writing; dupFNErr when one exists.
OSErr CreateSidecar(const std::string &sidecarPath, const uint8_t finderInfo[appledouble::kFinderInfoSize], int *fd,
                    appledouble::Layout *layout);

// What the file system has allocated to the resource fork: the sidecar's
// blocks from the one holding the fork's first byte on, and 0 for an empty
// fork with nothing reserved beyond the header's blocks.
int64_t ResourcePhysicalSize(const FileStat &sidecar, const appledouble::Layout &layout);

}  // namespace fm
