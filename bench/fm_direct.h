// The same work through the File Manager calls directly, with no host and no
// plugin in between: what the File Manager layer adds to the system calls.
#pragma once

#include "harness.h"
#include "workload.h"

namespace bench {

// PBReadForkSync/PBWriteForkSync, each request zeroed and filled as the
// plugin fills its own, through one reused page-aligned buffer.
Variant FmCopy(const CopyJob &job);
// The same copy with PBReadForkAsync/PBWriteForkAsync, giving the processor
// away (sched_yield) between looks at ioResult: the cost of handing each
// request to the File Manager's worker, with no host and no plugin.
Variant FmYieldingCopy(const CopyJob &job);
Variant FmSmallRead(const SmallJob &job);
Variant FmSmallWrite(const SmallJob &job);
// FSPathMakeRef then FSGetCatalogInfo for the fork sizes, as
// "LogicalFileTotalLengthQZT" does through the host's folderitem.
Variant FmCatalogSizes(const MetadataJob &job);
// FSGetForkSize on a fork opened once, as "Length" does.
Variant FmForkSize(const MetadataJob &job);
// FSPathMakeRef, FSOpenFork, FSGetForkCBInfo and FSCloseFork, as opening a
// stream on a folderitem and closing it does.
Variant FmOpenClose(const MetadataJob &job);

}  // namespace bench
