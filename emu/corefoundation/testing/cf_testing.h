// Test controls of the CoreFoundation library: the count of live objects,
// so that a test can check every object was released exactly once, and
// fault injection for the calls that make objects, so that a test can reach
// what the caller does when CoreFoundation gives null.
//
// Not part of what the plugin includes. Safe to call from any thread.
#pragma once

#include "core_foundation.h"

// Objects made and not yet released for the last time, in this process.
MAC_EXPORT CFIndex CFTestingLiveObjectCount(void);

// Lets the next `skip` calls of the creating call named `callName` work as
// usual and makes the `count` calls after them give null, without making
// anything; the same shape as FMTestFailCalls, with null as the only result.
// Replaces what was set for that call before. The names are those
// CFTestingFailableCall lists. False, with nothing set, for any other name,
// a negative skip or a count below 1.
MAC_EXPORT Boolean CFTestingFailCalls(const char *callName, CFIndex skip, CFIndex count);

// The name of the index-th call a fault can be set on, from 0; null past the
// last. They are every Create and Copy call of core_foundation.h and
// cf_extras.h.
MAC_EXPORT const char *CFTestingFailableCall(CFIndex index);

// How many calls of `callName` have been made, failed ones included, since
// the last CFTestingResetFaults; -1 for a name CFTestingFailCalls refuses.
MAC_EXPORT CFIndex CFTestingCallCount(const char *callName);

// Clears every fault set and every call count.
MAC_EXPORT void CFTestingResetFaults(void);
