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
// anything. Replaces what was set for that call before; a count of 0 clears
// it. The names are those of the calls: "CFStringCreateMutableCopy",
// "CFURLCreateFromFileSystemRepresentation", "CFURLCopyLastPathComponent",
// "CFURLCreateCopyDeletingLastPathComponent", and from cf_extras.h
// "CFStringCreateWithCharacters", "CFStringCreateWithBytes",
// "CFStringCreateWithCString", "CFURLCopyAbsoluteURL".
// False, with nothing set, for any other name or a negative number.
MAC_EXPORT Boolean CFTestingFailCalls(const char *callName, CFIndex skip, CFIndex count);

// Shorthand for CFTestingFailCalls(callName, 0, count).
MAC_EXPORT Boolean CFTestingFailNextCalls(const char *callName, CFIndex count);

// How many calls of `callName` have been made, failed ones included, since
// the last CFTestingResetFaults; -1 for a name CFTestingFailCalls refuses.
MAC_EXPORT CFIndex CFTestingCallCount(const char *callName);

// Clears every fault set and every call count.
MAC_EXPORT void CFTestingResetFaults(void);
