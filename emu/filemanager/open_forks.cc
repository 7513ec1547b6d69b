#include "open_forks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "async.h"
#include "transfer.h"

namespace fm {
namespace {

constexpr FSIORefNum kMaxRefNum = INT16_MAX;
// How long the worker looks for a next request before it sleeps.
constexpr std::chrono::microseconds kSpinBeforeSleep{50};

// A queued block carries what the worker needs in the fields the File
// Manager keeps for itself: the path in reserved1, the direction in ioTrap
// (as the trap word would say it), an injected fault in reserved2.
constexpr SInt16 kReadTrap = 0;
constexpr SInt16 kWriteTrap = 1;

void StoreResult(FSForkIOParam *pb, OSErr result) {
  std::atomic_ref<OSErr>(const_cast<OSErr &>(pb->ioResult)).store(result, std::memory_order_release);
}

}  // namespace

OpenForks &OpenForks::Get() {
  static OpenForks *forks = new OpenForks;  // the worker may outlive static destructors
  return *forks;
}

OpenForks::OpenForks() : paths_(static_cast<size_t>(kMaxRefNum) + 1) {}

OSErr OpenForks::Open(const Object &file, ForkKind kind, SInt8 permission, FSIORefNum *refnum) {
  bool read = (permission & fsRdPerm) != 0;
  bool write = (permission & fsWrPerm) != 0;
  std::lock_guard<std::mutex> lock(mu_);
  if (pathCount_ >= kMaxRefNum) return tmfoErr;
  ForkKey key{file.st.dev, file.st.ino, kind};
  std::shared_ptr<Fork> fork;
  auto found = forks_.find(key);
  if (found == forks_.end()) {
    OSErr err = Fork::Open(file, kind, read, write, &fork);
    if (err != noErr) return err;
  } else {
    fork = found->second;
    std::lock_guard<std::mutex> io(fork->io);
    OSErr err = fork->Widen(read, write);
    if (err != noErr) return err;
  }
  // Reference numbers count up and wrap, so a closed number is not reused
  // at once and a stale one is refused rather than aliasing a new path.
  while (paths_[nextRefNum_] != nullptr) nextRefNum_ = nextRefNum_ == kMaxRefNum ? 1 : nextRefNum_ + 1;
  auto path = std::make_unique<AccessPath>();
  path->refnum = nextRefNum_;
  path->fork = fork;
  path->permission = permission;
  nextRefNum_ = nextRefNum_ == kMaxRefNum ? 1 : nextRefNum_ + 1;
  {
    std::lock_guard<std::mutex> io(fork->io);
    fork->paths.push_back(path.get());
  }
  forks_[key] = fork;
  *refnum = path->refnum;
  paths_[path->refnum] = std::move(path);
  ++pathCount_;
  return noErr;
}

AccessPath *OpenForks::FindLocked(FSIORefNum refnum) const {
  if (refnum <= 0) return nullptr;
  AccessPath *path = paths_[refnum].get();
  return path == nullptr || path->closing ? nullptr : path;
}

OSErr OpenForks::Lookup(FSIORefNum refnum, ForkKind *kind) {
  std::lock_guard<std::mutex> lock(mu_);
  AccessPath *path = FindLocked(refnum);
  if (path == nullptr) return rfNumErr;
  *kind = path->fork->kind();
  return noErr;
}

OSErr OpenForks::NextAfter(FSIORefNum after, FSIORefNum *refnum) {
  std::lock_guard<std::mutex> lock(mu_);
  for (FSIORefNum candidate = std::max<FSIORefNum>(after, 0); candidate < kMaxRefNum;) {
    ++candidate;
    if (FindLocked(candidate) != nullptr) {
      *refnum = candidate;
      return noErr;
    }
  }
  return errFSNoMoreItems;
}

OSErr OpenForks::Enter(FSIORefNum refnum, AccessPath **out, std::unique_lock<std::mutex> *io) {
  std::unique_lock<std::mutex> lock(mu_);
  AccessPath *path = FindLocked(refnum);
  if (path == nullptr) return rfNumErr;
  Fork &fork = *path->fork;
  if (fork.completed < fork.submitted) WaitTurnLocked(path, fork.submitted, lock);
  // Taken before the table lock is let go, so that Close, which takes io
  // after unlisting the path, cannot free the path under the caller.
  *io = std::unique_lock<std::mutex>(fork.io);
  *out = path;
  return noErr;
}

void OpenForks::WaitTurnLocked(AccessPath *path, uint64_t target, std::unique_lock<std::mutex> &lock) {
  ++path->inflight;
  while (path->fork->completed < target) {
    ReleaseHeldLocked();
    changed_.wait(lock);
  }
  --path->inflight;
  if (path->closing) changed_.notify_all();
}

OSErr OpenForks::Close(FSIORefNum refnum) {
  std::unique_lock<std::mutex> lock(mu_);
  AccessPath *found = FindLocked(refnum);
  if (found == nullptr) return rfNumErr;
  found->closing = true;
  while (found->inflight > 0) {
    ReleaseHeldLocked();
    changed_.wait(lock);
  }
  std::unique_ptr<AccessPath> path = std::move(paths_[refnum]);
  --pathCount_;
  std::shared_ptr<Fork> fork = path->fork;
  bool last;
  {
    // Waits for a synchronous call that found the path before it closed.
    std::lock_guard<std::mutex> io(fork->io);
    auto &all = fork->paths;
    all.erase(std::remove(all.begin(), all.end(), path.get()), all.end());
    last = all.empty();
  }
  if (last) forks_.erase(ForkKey{fork->File().st.dev, fork->File().st.ino, fork->kind()});
  return noErr;
}

int32_t OpenForks::PathCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return pathCount_;
}

bool OpenForks::IsOpenLocked(const FileStat &file) const {
  return forks_.count(ForkKey{file.dev, file.ino, ForkKind::kData}) != 0 ||
         forks_.count(ForkKey{file.dev, file.ino, ForkKind::kResource}) != 0;
}

void OpenForks::ReleaseHeldLocked() {
  if (!held_) return;
  held_ = false;
  changed_.notify_all();
}

OSErr OpenForks::Submit(FSForkIOParam *pb, bool write, Call call) {
  std::lock_guard<std::mutex> lock(mu_);
  AccessPath *path = FindLocked(pb->forkRefNum);
  if (path == nullptr) return rfNumErr;
  OSErr err = CheckTransfer(*path, write, *pb);
  if (err != noErr) return err;
  OSErr injected = InjectedFault(call, FaultFork(path->fork->kind()));
  if (!workerStarted_) {
    StartWorker();
    workerStarted_ = true;
  }
  pb->reserved1 = path;
  pb->reserved2 = injected;
  pb->ioTrap = write ? kWriteTrap : kReadTrap;
  pb->qLink = nullptr;
  StoreResult(pb, 1);
  ++path->inflight;
  ++path->fork->submitted;
  ++pending_;
  submissions_.fetch_add(1, std::memory_order_relaxed);
  if (tail_ == nullptr) {
    head_ = pb;
  } else {
    tail_->qLink = pb;
  }
  tail_ = pb;
  changed_.notify_all();
  return noErr;
}

FSForkIOParam *OpenForks::Next() {
  std::unique_lock<std::mutex> lock(mu_);
  if (head_ == nullptr) {
    // Waking from the condition variable takes tens of microseconds, as
    // long as a 64 KiB transfer; a caller issuing requests one after another
    // has its next one in soon, so watch for it a little before sleeping.
    // Each look gives the processor away, so a caller that shares it runs.
    uint64_t seen = submissions_.load(std::memory_order_relaxed);
    lock.unlock();
    auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    while (submissions_.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    lock.lock();
  }
  changed_.wait(lock, [this] { return head_ != nullptr && !held_; });
  FSForkIOParam *pb = head_;
  head_ = static_cast<FSForkIOParam *>(pb->qLink);
  if (head_ == nullptr) tail_ = nullptr;
  return pb;
}

AccessPath &OpenForks::PathOf(const FSForkIOParam &pb) { return *static_cast<AccessPath *>(pb.reserved1); }

bool OpenForks::IsWrite(const FSForkIOParam &pb) { return pb.ioTrap == kWriteTrap; }

OSErr OpenForks::InjectedOf(const FSForkIOParam &pb) { return pb.reserved2; }

void OpenForks::Complete(FSForkIOParam *pb, OSErr result, uint32_t actualCount) {
  std::lock_guard<std::mutex> lock(mu_);
  AccessPath &path = PathOf(*pb);
  // The block goes back to its owner with the release store of ioResult.
  pb->actualCount = actualCount;
  StoreResult(pb, result);
  --path.inflight;
  ++path.fork->completed;
  --pending_;
  changed_.notify_all();
}

void OpenForks::SetHeld(bool held) {
  std::lock_guard<std::mutex> lock(mu_);
  held_ = held;
  changed_.notify_all();
}

int32_t OpenForks::PendingCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return pending_;
}

}  // namespace fm
