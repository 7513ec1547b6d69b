// The baselines: what a C++ program does with POSIX calls alone.
#pragma once

#include "harness.h"
#include "workload.h"

namespace bench {

// pread/pwrite loop through one reused page-aligned buffer.
Variant RawCopy(const CopyJob &job);
// pread or pwrite of job.width bytes at consecutive offsets.
Variant RawSmallRead(const SmallJob &job);
Variant RawSmallWrite(const SmallJob &job);
// stat of the path; fstat of a descriptor opened once; open plus close.
Variant RawStat(const MetadataJob &job);
Variant RawFstat(const MetadataJob &job);
Variant RawOpenClose(const MetadataJob &job);
}  // namespace bench
