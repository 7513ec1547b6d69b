// The open access paths, the forks they share, and the queue of
// asynchronous requests, behind one lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "faults.h"
#include "fork.h"

namespace fm {

// One FSOpenFork: a reference number, its own mark and permission, and the
// fork it shares with every other path to the same fork.
struct AccessPath {
  FSIORefNum refnum = 0;
  std::shared_ptr<Fork> fork;
  SInt8 permission = fsRdPerm;  // as granted
  int64_t mark = 0;             // guarded by fork->io
  // Asynchronous requests pending and synchronous calls waiting their turn
  // (OpenForks lock): the path stays allocated until they are done.
  int32_t inflight = 0;
  bool closing = false;  // FSCloseFork is waiting for them (OpenForks lock)

  bool CanRead() const { return (permission & fsRdPerm) != 0; }
  bool CanWrite() const { return (permission & fsWrPerm) != 0; }
};

// The fork a fault names for a call on a fork of this kind.
inline int32_t FaultFork(ForkKind kind) { return kind == ForkKind::kData ? kFMTestDataFork : kFMTestResourceFork; }

class OpenForks {
 public:
  static OpenForks &Get();

  // Opens a path with the given (fsRdPerm, fsWrPerm or fsRdWrPerm) access.
  OSErr Open(const Object &file, ForkKind kind, SInt8 permission, FSIORefNum *refnum);
  // Finds which fork an open path is on, without waiting (rfNumErr when
  // there is no such path).
  OSErr Lookup(FSIORefNum refnum, ForkKind *kind);
  // The open path with the smallest reference number above after, without
  // waiting (errFSNoMoreItems when there is none).
  OSErr NextAfter(FSIORefNum after, FSIORefNum *refnum);
  // Finds an open path for a synchronous call, which takes its turn: waits
  // until every asynchronous request submitted on the path's fork before
  // the call is complete. Returns with the fork's io lock held in *io, which
  // keeps the path open until the caller lets go of it.
  OSErr Enter(FSIORefNum refnum, AccessPath **path, std::unique_lock<std::mutex> *io);
  // Waits for the path's requests, then closes it.
  OSErr Close(FSIORefNum refnum);
  // Runs remove() unless a fork of the file is open (fBsyErr), holding the
  // lock so that no fork opens meanwhile.
  template <typename F>
  OSErr UnlessOpen(const FileStat &file, F remove) {
    std::lock_guard<std::mutex> lock(mu_);
    return IsOpenLocked(file) ? OSErr{fBsyErr} : remove();
  }
  int32_t PathCount();

  // Checks an asynchronous transfer on pb's path, consults the faults as
  // call, and queues it with ioResult 1. A refusal is returned, not queued.
  // The queue runs through the blocks' qLink, so queueing allocates nothing.
  OSErr Submit(FSForkIOParam *pb, bool write, Call call);
  // Blocks until a request may run and takes it (the worker's side).
  FSForkIOParam *Next();
  // What the worker needs of a queued block.
  static AccessPath &PathOf(const FSForkIOParam &pb);
  static bool IsWrite(const FSForkIOParam &pb);
  static OSErr InjectedOf(const FSForkIOParam &pb);
  // Stores the outcome in the request's block and accounts for it.
  void Complete(FSForkIOParam *pb, OSErr result, uint32_t actualCount);
  void SetHeld(bool held);
  int32_t PendingCount();

 private:
  using ForkKey = std::tuple<uint64_t, uint64_t, ForkKind>;
  OpenForks();
  // The open path numbered refnum, or null; closing paths are not found.
  AccessPath *FindLocked(FSIORefNum refnum) const;
  // Waits, with the path pinned, until the fork's requests up to target
  // are complete.
  void WaitTurnLocked(AccessPath *path, uint64_t target, std::unique_lock<std::mutex> &lock);
  bool IsOpenLocked(const FileStat &file) const;
  // Lets held requests run when a caller must wait for them.
  void ReleaseHeldLocked();

  std::mutex mu_;
  std::condition_variable changed_;
  // Indexed by reference number; slot 0 is never used.
  std::vector<std::unique_ptr<AccessPath>> paths_;
  int32_t pathCount_ = 0;
  std::map<ForkKey, std::shared_ptr<Fork>> forks_;
  FSIORefNum nextRefNum_ = 1;
  // Queued requests, oldest first, linked through qLink.
  FSForkIOParam *head_ = nullptr;
  FSForkIOParam *tail_ = nullptr;
  int32_t pending_ = 0;
  // Counts submissions, for the worker to watch without the lock.
  std::atomic<uint64_t> submissions_{0};
  bool held_ = false;
  bool workerStarted_ = false;
};

}  // namespace fm
