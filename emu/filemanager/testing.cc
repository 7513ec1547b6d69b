// The test controls of fm_testing.h that reach the open forks and the
// asynchronous queue.
#include "faults.h"
#include "open_forks.h"

MAC_EXPORT void FMTestResetFaults(void) {
  fm::ClearFaults();
  fm::OpenForks::Get().SetHeld(false);
}

MAC_EXPORT void FMTestHoldAsync(Boolean hold) { fm::OpenForks::Get().SetHeld(hold != 0); }

MAC_EXPORT int32_t FMTestPendingAsync(void) { return fm::OpenForks::Get().PendingCount(); }

MAC_EXPORT int32_t FMTestOpenForkCount(void) { return fm::OpenForks::Get().PathCount(); }
