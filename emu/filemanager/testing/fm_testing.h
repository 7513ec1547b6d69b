// Test controls of the emulated File Manager: fault injection, holding
// asynchronous requests, and accounting of open access paths. Tests include
// this header; the plugin never does. The calls are exported from
// libfilemanager next to the File Manager calls and are safe from any thread.
//
// A fault makes chosen calls fail before they touch anything: the call
// returns the fault's result code and has no other effect. Two calls differ:
// an asynchronous transfer completes with the code through ioResult, in its
// turn, transferring nothing; FSCloseFork returns the code but closes the
// path all the same, as close(2) does. Calls on a reference number are
// matched once the number is found (an unknown one still gives rfNumErr);
// FSOpenFork once its fork name is known; the others first of all.
// Faults are kept in a list; each call looks for the first live fault that
// matches it, lets `skip` matching calls through, then fails the next
// `count` ones, after which the fault is spent. Faults are process-wide;
// tests reset them.
//
// The three emulated parts share this shape: a call by name, then how many
// to let through, how many to fail, and what they give (CFTestingFailCalls
// and Host::FailCalls have no result argument: their calls fail with null).
// Each lists the names it can fail the same way (FMTestFailableCall).
#pragma once

#include "file_manager.h"

// Which fork a fault is limited to. Calls that name no fork (catalog calls,
// FSPathMakeRef, FSCreateFileUnicode, FSDeleteObject) are matched only by
// kFMTestAnyFork.
enum {
  kFMTestAnyFork = 0,
  kFMTestDataFork = 1,
  kFMTestResourceFork = 2,
};

// Matches every permission; otherwise a fault on "FSOpenFork" is limited to
// opens that ask for this permission (fsRdPerm, fsWrPerm, fsRdWrPerm, ...).
enum { kFMTestAnyPermission = -1 };

typedef struct FMTestFault {
  // The File Manager call, by its exported name: "FSOpenFork",
  // "PBReadForkSync", "PBWriteForkAsync", "FSGetForkCBInfo", ...
  const char *call;
  // Matching calls that succeed before the first failure (0: the next fails).
  int32_t skip;
  // Matching calls that fail; 1 or more.
  int32_t count;
  // The result code the failing calls give (ignored when posixErrno is set).
  OSErr result;
  // When not 0, the call fails as if its system call had failed with this
  // errno, and gives whatever the File Manager maps it to (EROFS: wPrErr,
  // ENOSPC: dskFulErr, EACCES: afpAccessDenied, ...).
  int32_t posixErrno;
  // kFMTestAnyPermission, or the only FSOpenFork permission that matches.
  int32_t permission;
  // kFMTestAnyFork, kFMTestDataFork or kFMTestResourceFork.
  int32_t fork;
} FMTestFault;

// Adds a fault. A fault with no call name, a name FMTestFailableCall does
// not list, a negative skip or a count below 1 is refused (paramErr); noErr
// when it was added.
MAC_EXPORT OSErr FMTestInjectFault(const FMTestFault *fault);

// The common case: after `skip` matching calls of `call` (any fork, any
// permission), the next `count` give `result`. Refused as FMTestInjectFault.
MAC_EXPORT OSErr FMTestFailCalls(const char *call, int32_t skip, int32_t count, OSErr result);

// The name of the index-th call a fault can be set on, from 0; null past the
// last. Every File Manager call this library exports is listed.
MAC_EXPORT const char *FMTestFailableCall(int32_t index);

// Removes every fault and releases held asynchronous requests.
MAC_EXPORT void FMTestResetFaults(void);

// While held (hold true), asynchronous requests are accepted and queued but
// not performed: their ioResult stays positive. Releasing (hold false) lets
// the worker perform them in submission order. A call that must wait for
// held requests (a synchronous call on the same fork, which takes its turn
// behind them, or FSCloseFork of their path) releases the hold rather than
// wait forever; calls on other forks leave it.
MAC_EXPORT void FMTestHoldAsync(Boolean hold);

// Asynchronous requests submitted and not yet complete (held or in progress).
MAC_EXPORT int32_t FMTestPendingAsync(void);

// Access paths currently open (FSOpenFork'ed and not yet closed).
MAC_EXPORT int32_t FMTestOpenForkCount(void);
