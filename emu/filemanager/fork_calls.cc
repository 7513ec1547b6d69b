// The fork-level calls: opening and closing access paths, transfers,
// positions, sizes and fork information.
#include <string.h>

#include <algorithm>
#include <atomic>

#include "faults.h"
#include "open_forks.h"
#include "transfer.h"
#include "unicode.h"

using fm::AccessPath;
using fm::Call;
using fm::ForkKind;
using fm::InjectedFault;
using fm::OpenForks;

namespace {

// Plain ASCII, so each char equals its UTF-16 unit. FillForkName can widen it by copying, and
// ParseForkName can compare it unit by unit without any conversion.
constexpr char kResourceForkName[] = "RESOURCE_FORK";
// sizeof counts the terminating NUL, hence the minus one: 14 bytes give a length of 13.
constexpr UInt16 kResourceForkNameLength = sizeof(kResourceForkName) - 1;

// The high byte of a File Control Block's flags, as FSForkInfo reports it.
constexpr SInt8 kForkInfoWriteFlag = 0x01;
constexpr SInt8 kForkInfoResourceFlag = 0x02;
constexpr SInt8 kForkInfoLargeFileFlag = 0x08;

// Clearing the whole structure first leaves length 0, which is the data fork's name, so that case
// can return at once. ParseForkName turns either result back into the same kind.
void FillForkName(ForkKind kind, HFSUniStr255 *name) {
  memset(name, 0, sizeof(*name));
  if (kind == ForkKind::kData) return;
  name->length = kResourceForkNameLength;
  std::copy(kResourceForkName, kResourceForkName + kResourceForkNameLength, name->unicode);
}

// An empty name is accepted before `name` is looked at, so it may be null then. The match is
// exact, case included. *kind is already set when a name of 13 units fails the comparison, so
// callers may use it only after true.
bool ParseForkName(UniCharCount length, const UniChar *name, ForkKind *kind) {
  if (length == 0) {
    *kind = ForkKind::kData;
    return true;
  }
  if (length != kResourceForkNameLength) return false;
  *kind = ForkKind::kResource;
  return std::equal(name, name + length, kResourceForkName);
}

using IoLock = std::unique_lock<std::mutex>;

// Finds the path behind a reference number for a synchronous call, which
// takes its turn behind the fork's earlier async requests, and consults the
// faults for it. On success the fork's io lock is held in *io.
OSErr Enter(FSIORefNum refnum, Call call, AccessPath **path, IoLock *io) {
  // An unknown reference number is reported ahead of any injected fault, since the fault depends
  // on the fork's kind. When a fault is returned the lock is already in *io, and the caller's
  // IoLock lets it go on return.
  OSErr err = OpenForks::Get().Enter(refnum, path, io);
  return err != noErr ? err : InjectedFault(call, fm::FaultFork((*path)->fork->kind()));
}

// The result goes both to the return value and to ioResult, and ioCompletion is not called. The
// count Transfer gives is stored even when it fails, while a request refused earlier reports 0.
OSErr SyncTransfer(FSForkIOParam *pb, bool write) {
  if (pb == nullptr) return paramErr;
  AccessPath *path = nullptr;
  IoLock io;
  pb->actualCount = 0;
  OSErr err = Enter(pb->forkRefNum, write ? Call::kPBWriteForkSync : Call::kPBReadForkSync, &path, &io);
  if (err == noErr) err = fm::CheckTransfer(*path, write, *pb);
  uint32_t actual = 0;
  if (err == noErr) err = fm::Transfer(*path, write, *pb, &actual);
  pb->actualCount = actual;
  pb->ioResult = err;
  return err;
}

// Finishes a request that never reached the queue. The completion routine therefore runs on the
// caller's own thread, before the asynchronous call returns.
void CompleteAtOnce(FSForkIOParam *pb, OSErr err) {
  pb->actualCount = 0;
  // The release store comes after actualCount is written, so a thread that polls ioResult with an
  // acquire load and sees the result also sees the count.
  std::atomic_ref<OSErr>(const_cast<OSErr &>(pb->ioResult)).store(err, std::memory_order_release);
  if (pb->ioCompletion != nullptr) pb->ioCompletion(pb);
}

// Submit fails only before it queues the block, so a block completed here is not completed again
// by the worker. An injected fault is no such failure: it travels with the queued block in
// reserved2.
void AsyncTransfer(FSForkIOParam *pb, bool write) {
  if (pb == nullptr) return;
  OSErr err = OpenForks::Get().Submit(pb, write, write ? Call::kPBWriteForkAsync : Call::kPBReadForkAsync);
  if (err != noErr) CompleteAtOnce(pb, err);
}

// What FSGetForkCBInfo tells of one open path, which takes its turn behind
// the fork's earlier requests as any synchronous call does.
OSErr ForkCBInfo(FSIORefNum refnum, FSForkInfo *forkInfo, FSRef *ref, HFSUniStr255 *outForkName) {
  AccessPath *path = nullptr;
  IoLock io;
  OSErr err = Enter(refnum, Call::kFSGetForkCBInfo, &path, &io);
  if (err != noErr) return err;
  fm::Fork &fork = *path->fork;
  fm::Object file = fork.File();
  if (forkInfo != nullptr) {
    int64_t logical = 0, physical = 0;
    // Both sizes are fetched before forkInfo is touched, so an error leaves the caller's structure
    // as it was.
    err = fork.LogicalSize(&logical);
    if (err == noErr) err = fork.PhysicalSize(&physical);
    if (err != noErr) return err;
    memset(forkInfo, 0, sizeof(*forkInfo));
    // A writable resource fork gives 0x01 | 0x02 | 0x08 = 0x0B, a read-only data fork 0x08.
    forkInfo->flags =
        static_cast<SInt8>((path->CanWrite() ? kForkInfoWriteFlag : 0) |
                           (fork.kind() == ForkKind::kResource ? kForkInfoResourceFlag : 0) | kForkInfoLargeFileFlag);
    forkInfo->permissions = path->permission;
    forkInfo->nodeID = fm::NodeId(file);
    forkInfo->currentPosition = static_cast<UInt64>(path->mark);
    forkInfo->logicalEOF = static_cast<UInt64>(logical);
    forkInfo->physicalEOF = static_cast<UInt64>(physical);
  }
  if (ref != nullptr) fm::MakeRef(file.path, file.st, ref);
  if (outForkName != nullptr) FillForkName(fork.kind(), outForkName);
  return noErr;
}

}  // namespace

MAC_EXPORT OSErr FSGetDataForkName(HFSUniStr255 *dataForkName) {
  if (dataForkName == nullptr) return paramErr;
  OSErr err = InjectedFault(Call::kFSGetDataForkName);
  if (err == noErr) FillForkName(ForkKind::kData, dataForkName);
  return err;
}

MAC_EXPORT OSErr FSGetResourceForkName(HFSUniStr255 *resourceForkName) {
  if (resourceForkName == nullptr) return paramErr;
  OSErr err = InjectedFault(Call::kFSGetResourceForkName);
  if (err == noErr) FillForkName(ForkKind::kResource, resourceForkName);
  return err;
}

MAC_EXPORT OSErr FSOpenFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName, SInt8 permissions,
                            FSIORefNum *forkRefNum) {
  if (forkRefNum == nullptr || (forkName == nullptr && forkNameLength > 0)) return paramErr;
  // The permissions run from fsCurPerm (0) to fsRdWrPerm (3). OpenForks::Open tests them as bits,
  // 1 for reading and 2 for writing, so 0 would ask for no access and has to be turned into a real
  // permission below.
  if (permissions < fsCurPerm || permissions > fsRdWrPerm) return paramErr;
  ForkKind kind;
  if (!ParseForkName(forkNameLength, forkName, &kind)) return errFSForkNotFound;
  OSErr err = InjectedFault(Call::kFSOpenFork, fm::FaultFork(kind), permissions);
  if (err != noErr) return err;
  fm::Object file;
  err = fm::ResolveRef(ref, &file);
  if (err != noErr) return err;
  if (!file.st.IsRegular()) return notAFileErr;
  if (permissions != fsCurPerm) return OpenForks::Get().Open(file, kind, permissions, forkRefNum);
  // The current permission: whatever the file allows, both if it can, then
  // reading alone, then writing alone.
  auto refused = [](OSErr result) { return result == afpAccessDenied || result == permErr || result == wPrErr; };
  // Only a refusal of access leads to the next attempt; another error, such as tmfoErr, is
  // returned at once. The path records the permission that succeeded, so a file that can only be
  // read later reports fsRdPerm, not fsCurPerm.
  err = OpenForks::Get().Open(file, kind, fsRdWrPerm, forkRefNum);
  if (refused(err)) err = OpenForks::Get().Open(file, kind, fsRdPerm, forkRefNum);
  if (refused(err)) err = OpenForks::Get().Open(file, kind, fsWrPerm, forkRefNum);
  return err;
}

MAC_EXPORT OSErr FSCloseFork(FSIORefNum forkRefNum) {
  ForkKind kind;
  // Lookup rather than Enter, because Enter would leave this thread holding the fork's io lock,
  // which Close takes itself after waiting for the requests in flight.
  OSErr err = OpenForks::Get().Lookup(forkRefNum, &kind);
  if (err != noErr) return err;
  // Like close(2), a failing close still releases the path.
  OSErr injected = InjectedFault(Call::kFSCloseFork, fm::FaultFork(kind));
  err = OpenForks::Get().Close(forkRefNum);
  return injected != noErr ? injected : err;
}

MAC_EXPORT OSErr FSFlushFork(FSIORefNum forkRefNum) {
  AccessPath *path = nullptr;
  IoLock io;
  // Enter waits for the asynchronous requests submitted so far, so the flush comes after their
  // transfers.
  OSErr err = Enter(forkRefNum, Call::kFSFlushFork, &path, &io);
  if (err != noErr) return err;
  return path->fork->Flush();
}

// By reference number, or, with desiredRefNum 0, the open path after the one
// *iterator names (0 to begin), in the order of reference numbers; the
// iterator is the reference number found. Volumes have no reference numbers
// here (a fork's information gives volume 0), so only volume 0, all of
// them, can be iterated over.
MAC_EXPORT OSErr FSGetForkCBInfo(FSIORefNum desiredRefNum, FSVolumeRefNum volume, SInt16 *iterator,
                                 FSIORefNum *actualRefNum, FSForkInfo *forkInfo, FSRef *ref,
                                 HFSUniStr255 *outForkName) {
  // In this mode iterator and volume are not looked at, so iterator may be null.
  if (desiredRefNum != 0) {
    OSErr err = ForkCBInfo(desiredRefNum, forkInfo, ref, outForkName);
    if (err == noErr && actualRefNum != nullptr) *actualRefNum = desiredRefNum;
    return err;
  }
  if (iterator == nullptr) return paramErr;
  if (volume != 0) return nsvErr;
  for (;;) {
    FSIORefNum found = 0;
    // NextAfter looks strictly above *iterator, so each round advances and the loop ends. With
    // paths 3 and 7 open, 0 finds 3, 3 finds 7, and 7 gives errFSNoMoreItems.
    OSErr err = OpenForks::Get().NextAfter(*iterator, &found);
    if (err != noErr) return err;
    err = ForkCBInfo(found, forkInfo, ref, outForkName);
    *iterator = found;
    // A path closed since it was found is passed over.
    if (err == rfNumErr) continue;
    if (err == noErr && actualRefNum != nullptr) *actualRefNum = found;
    return err;
  }
}

MAC_EXPORT OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64 *forkSize) {
  AccessPath *path = nullptr;
  IoLock io;
  OSErr err = Enter(forkRefNum, Call::kFSGetForkSize, &path, &io);
  if (err != noErr) return err;
  // Checked after Enter, so a bad reference number gives rfNumErr even when forkSize is null.
  if (forkSize == nullptr) return paramErr;
  return path->fork->LogicalSize(forkSize);
}

MAC_EXPORT OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  AccessPath *path = nullptr;
  IoLock io;
  OSErr err = Enter(forkRefNum, Call::kFSSetForkSize, &path, &io);
  if (err != noErr) return err;
  if (!path->CanWrite()) return wrPermErr;
  fm::Fork &fork = *path->fork;
  int64_t size = 0;
  err = fm::ResolvePosition(positionMode, positionOffset, *path, &size);
  if (err != noErr) return err;
  if (size < 0) return posErr;
  err = fork.SetLogicalSize(size);
  if (err != noErr) return err;
  // No mark may lie past the end, whichever path shrank the fork. Cutting it to 500 bytes moves a
  // mark at 900 to 500 and leaves one at 100 alone. The io lock from Enter guards the list and the
  // marks.
  for (AccessPath *other : fork.paths) other->mark = std::min(other->mark, size);
  return noErr;
}

MAC_EXPORT OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64 *position) {
  AccessPath *path = nullptr;
  IoLock io;
  OSErr err = Enter(forkRefNum, Call::kFSGetForkPosition, &path, &io);
  if (err != noErr) return err;
  if (position == nullptr) return paramErr;
  *position = path->mark;
  return noErr;
}

MAC_EXPORT OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  AccessPath *path = nullptr;
  IoLock io;
  OSErr err = Enter(forkRefNum, Call::kFSSetForkPosition, &path, &io);
  if (err != noErr) return err;
  int64_t pos = 0, length = 0;
  err = fm::ResolvePosition(positionMode, positionOffset, *path, &pos);
  if (err == noErr) err = path->fork->LogicalSize(&length);
  if (err != noErr) return err;
  if (pos < 0) return posErr;
  // A position past the end still moves the mark, as far as the end: asking for 150 in a fork of
  // 100 bytes sets 100 and returns eofErr. A negative position leaves the mark unchanged.
  path->mark = std::min(pos, length);
  return pos > length ? eofErr : noErr;
}

MAC_EXPORT OSErr FSAllocateFork(FSIORefNum forkRefNum, FSAllocationFlags flags, UInt16 positionMode,
                                SInt64 positionOffset, UInt64 requestCount, UInt64 *actualCount) {
  // Cleared before the first check, so every early return reports nothing allocated.
  if (actualCount != nullptr) *actualCount = 0;
  AccessPath *path = nullptr;
  IoLock io;
  OSErr err = Enter(forkRefNum, Call::kFSAllocateFork, &path, &io);
  if (err != noErr) return err;
  if ((flags & kFSAllocReservedMask) != 0) return errFSBadAllocFlags;
  if (!path->CanWrite()) return wrPermErr;
  int64_t pos = 0;
  err = fm::ResolvePosition(positionMode, positionOffset, *path, &pos);
  if (err != noErr) return err;
  if (pos < 0) return posErr;
  UInt64 reserved = 0;
  err = path->fork->Allocate(pos, requestCount, (flags & kFSAllocAllOrNothingMask) != 0, &reserved);
  // Stored whether or not Allocate succeeded, so the caller sees the count it gave along with the
  // error.
  if (actualCount != nullptr) *actualCount = reserved;
  return err;
}

MAC_EXPORT OSErr PBReadForkSync(FSForkIOParam *paramBlock) { return SyncTransfer(paramBlock, false); }

MAC_EXPORT OSErr PBWriteForkSync(FSForkIOParam *paramBlock) { return SyncTransfer(paramBlock, true); }

// The outcome arrives in the block: Submit sets ioResult to 1 while the request is queued, and the
// final code replaces it. The queue links the block itself, so it must stay alive and unmodified
// until then.
MAC_EXPORT void PBReadForkAsync(FSForkIOParam *paramBlock) { AsyncTransfer(paramBlock, false); }

MAC_EXPORT void PBWriteForkAsync(FSForkIOParam *paramBlock) { AsyncTransfer(paramBlock, true); }
