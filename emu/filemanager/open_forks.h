// The open access paths, the forks they share, and the queue of
// asynchronous requests, behind one lock.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "fork.h"

namespace fm {

// One FSOpenFork: a reference number, its own mark and permission, and the
// fork it shares with every other path to the same fork.
struct AccessPath {
  FSIORefNum refnum = 0;
  std::shared_ptr<Fork> fork;
  SInt8 permission = fsRdPerm;  // as granted
  int64_t mark = 0;             // guarded by fork->io
  int32_t inflight = 0;         // asynchronous requests pending (OpenForks lock)
  bool closing = false;         // FSCloseFork is waiting for them (OpenForks lock)

  bool CanRead() const { return (permission & fsRdPerm) != 0; }
  bool CanWrite() const { return (permission & fsWrPerm) != 0; }
};

// An asynchronous transfer waiting for the worker.
struct AsyncRequest {
  FSForkIOParam* pb = nullptr;
  bool write = false;
  OSErr injected = noErr;  // the fault it completes with, if any
  std::shared_ptr<AccessPath> path;
};

class OpenForks {
 public:
  static OpenForks& Get();

  // Opens a path with the given (fsRdPerm, fsWrPerm or fsRdWrPerm) access.
  OSErr Open(const Object& file, ForkKind kind, SInt8 permission, FSIORefNum* refnum);
  // Finds an open path without waiting (rfNumErr when there is none).
  OSErr Lookup(FSIORefNum refnum, std::shared_ptr<AccessPath>* path);
  // Finds an open path for a synchronous call, which takes its turn: waits
  // until every asynchronous request submitted on the path's fork before
  // the call is complete.
  OSErr LookupInTurn(FSIORefNum refnum, std::shared_ptr<AccessPath>* path);
  // Waits for the path's requests, then closes it.
  OSErr Close(FSIORefNum refnum);
  // Runs remove() unless a fork of the file is open (fBsyErr), holding the
  // lock so that no fork opens meanwhile.
  template <typename F>
  OSErr UnlessOpen(const FileStat& file, F remove) {
    std::lock_guard<std::mutex> lock(mu_);
    return IsOpenLocked(file) ? OSErr{fBsyErr} : remove();
  }
  int32_t PathCount();

  // Queues a request whose ioResult the caller has not set yet; sets it to 1.
  OSErr Submit(AsyncRequest request);
  // Blocks until a request may run and takes it (the worker's side).
  AsyncRequest Next();
  // Stores the outcome in the request's block and accounts for it.
  void Complete(const AsyncRequest& request, OSErr result, uint32_t actualCount);
  void SetHeld(bool held);
  int32_t PendingCount();

 private:
  using ForkKey = std::tuple<uint64_t, uint64_t, ForkKind>;
  OSErr LookupLocked(FSIORefNum refnum, std::shared_ptr<AccessPath>* path) const;
  bool IsOpenLocked(const FileStat& file) const;
  // Lets held requests run when a caller must wait for them.
  void ReleaseHeldLocked();

  std::mutex mu_;
  std::condition_variable changed_;
  std::unordered_map<FSIORefNum, std::shared_ptr<AccessPath>> paths_;
  std::map<ForkKey, std::shared_ptr<Fork>> forks_;
  FSIORefNum nextRefNum_ = 1;
  std::deque<AsyncRequest> queue_;
  int32_t pending_ = 0;
  bool held_ = false;
  bool workerStarted_ = false;
};

}  // namespace fm
