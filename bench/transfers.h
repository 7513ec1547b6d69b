// Reads and writes timed on their own, a chunk per call: the plugin's four
// transfers, the raw loops they are measured against, and the host's own
// share of each transfer (the floor the plugin cannot go below), made with
// the same host entry points the plugin's results go through.
#pragma once

#include "harness.h"
#include "plugin_ops.h"
#include "workload.h"

namespace bench {

// pread over the whole source, job.chunk bytes a call, into one reused
// page-aligned buffer, or into a buffer from malloc made and freed per call.
Variant RawRead(const TransferJob &job, bool freshBuffer);
// pwrite of job.bytes bytes into a new file, job.chunk a call, from one
// reused page-aligned buffer, or from a buffer from malloc per call that the
// chunk is copied into first.
Variant RawWrite(const TransferJob &job, bool freshBuffer);

// The host's share of "ReadBlock": a new memoryblock of the chunk's size
// (the host zero-fills it), pread into its bytes, the block released.
Variant HostShareOfReadBlock(PluginSession *session, const TransferJob &job);
// The host's share of "Read": pread into a reused page-aligned buffer, a new
// host string built from the bytes read (the host copies them), released.
Variant HostShareOfRead(PluginSession *session, const TransferJob &job);
// The host's share of "Write": the string's data handed out by
// "PluginGetStringData" (the host's one copy), pwrite of it, disposed of.
Variant HostShareOfWrite(PluginSession *session, const TransferJob &job);

// The host's cost of the "ReadBlock" calls of a read, made so that the
// plugin does no work: "ReadBlock(0)" gives nil at once. Bound once, or by
// name (the member found and its overload chosen on every call).
Variant HostReadBlockDispatch(PluginSession *session, const TransferJob &job, bool byName);

// "ReadBlock" or "Read" of job.chunk bytes until the source ends.
Variant PluginReads(PluginSession *session, const TransferJob &job, bool strings);
// "WriteBlock" of one memoryblock, or "Write" of one string, holding the
// source's first chunk, until job.bytes are written to a new file.
Variant PluginWrites(PluginSession *session, const TransferJob &job, bool strings);

}  // namespace bench
