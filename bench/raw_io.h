// The baselines: what a C++ program does with POSIX calls alone.
#pragma once

#include "harness.h"
#include "workload.h"

namespace bench {

// pread/pwrite loop into one reused buffer, page-aligned, or starting
// `pageOffset` bytes past a page boundary, as glibc places large blocks.
Variant RawCopy(const CopyJob &job, size_t pageOffset = 0);
// pread or pwrite of job.width bytes at consecutive offsets.
Variant RawSmallRead(const SmallJob &job);
Variant RawSmallWrite(const SmallJob &job);
// stat of the path; fstat of a descriptor opened once; open plus close.
Variant RawStat(const MetadataJob &job);
Variant RawFstat(const MetadataJob &job);
Variant RawOpenClose(const MetadataJob &job);
// The memory work that the plugin's read path prescribes for each block, in
// plain C: a zeroed temporary, a new zeroed block for the result, one copy,
// both released. No I/O.
Variant PrescribedReadBuffers(const CopyJob &job, int64_t blocks);

}  // namespace bench
