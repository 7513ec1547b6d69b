// FSRefs: opaque 80-byte references to existing files and folders.
//
// The library keeps a process-wide table of every object a reference has
// been made for (its absolute path and identity: device, inode and, where
// the file system records it, birth time). An FSRef holds a magic number,
// the entry's index and the device and inode. Resolving a reference checks
// the object on disk now: gone, or replaced by another object at the same
// path, gives fnfErr. Replacement is seen by inode number and birth time;
// since a file system may reuse both at once (ext4 stamps births with a
// coarse clock), objects deleted through FSDeleteObject are also marked
// gone. A renamed object is not followed. An all-zero FSRef, or any other
// that this table did not make, gives errFSBadFSRef.
#pragma once

#include <stdint.h>

#include <string>

#include "file_manager.h"
#include "posix_io.h"

namespace fm {

// An object an FSRef names, as it is on disk now.
struct Object {
  std::string path;  // absolute, without symbolic links
  FileStat st;
};

// Fills ref for the object at an absolute path with the given identity.
void MakeRef(const std::string &path, const FileStat &st, FSRef *ref);

// Checks ref and finds its object: paramErr (null), errFSBadFSRef, fnfErr.
OSErr ResolveRef(const FSRef *ref, Object *object);

// Marks the object deleted from path gone for every reference made to it.
void ForgetRemoved(const std::string &path);

// The folder holding path and the last component of path ("/" for "/").
std::string ParentPath(const std::string &path);
std::string LeafName(const std::string &path);
std::string JoinPath(const std::string &folder, const std::string &name);

// The root folder of a volume: "/" or a mount point.
bool IsVolumeRoot(const Object &object);

// The object's 32-bit node ID: fsRtDirID (2) for a volume root, else its
// inode number's low 32 bits, moved out of the reserved IDs below 16 (which
// HFS keeps for itself and which would make a non-root look like a root).
uint32_t NodeId(const Object &object);

// The parent folder's node ID; 1 (the parent of every root) for a root.
uint32_t ParentNodeId(const Object &object);

}  // namespace fm
