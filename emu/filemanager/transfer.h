// Positions, marks and transfers of one access path.
#pragma once

#include "open_forks.h"

namespace fm {

// Where a position mode and offset point, against the path's mark and the
// fork's logical end: errFSBadPosMode for an unknown mode, posErr on
// overflow. Cache hint bits beside the mode are accepted. Caller holds io.
OSErr ResolvePosition(UInt16 positionMode, SInt64 offset, const AccessPath &path, int64_t *position);

// Refuses a transfer the path or the block does not allow.
OSErr CheckTransfer(const AccessPath &path, bool write, const FSForkIOParam &pb);

// Performs a checked read or write at the block's position and moves the
// path's mark past the bytes transferred. A read that meets the end
// transfers what there is and gives eofErr, leaving the mark at the end.
// Caller holds io.
OSErr Transfer(AccessPath &path, bool write, const FSForkIOParam &pb, uint32_t *actualCount);

}  // namespace fm
