#include "open_forks.h"

#include <algorithm>
#include <atomic>

#include "async.h"

namespace fm {
namespace {

constexpr FSIORefNum kMaxRefNum = INT16_MAX;

}  // namespace

OpenForks& OpenForks::Get() {
  static OpenForks* forks = new OpenForks;  // the worker may outlive static destructors
  return *forks;
}

OSErr OpenForks::Open(const Object& file, ForkKind kind, SInt8 permission, FSIORefNum* refnum) {
  bool write = (permission & fsWrPerm) != 0;
  std::lock_guard<std::mutex> lock(mu_);
  if (paths_.size() >= static_cast<size_t>(kMaxRefNum)) return tmfoErr;
  ForkKey key{file.st.dev, file.st.ino, kind};
  std::shared_ptr<Fork> fork;
  auto found = forks_.find(key);
  if (found == forks_.end()) {
    OSErr err = Fork::Open(file, kind, write, &fork);
    if (err != noErr) return err;
  } else {
    fork = found->second;
    std::lock_guard<std::mutex> io(fork->io);
    OSErr err = write ? fork->EnableWrite() : OSErr{noErr};
    if (err != noErr) return err;
  }
  // Reference numbers count up and wrap, so a closed number is not reused
  // at once and a stale one is refused rather than aliasing a new path.
  while (paths_.count(nextRefNum_) != 0) nextRefNum_ = nextRefNum_ == kMaxRefNum ? 1 : nextRefNum_ + 1;
  auto path = std::make_shared<AccessPath>();
  path->refnum = nextRefNum_;
  path->fork = fork;
  path->permission = permission;
  nextRefNum_ = nextRefNum_ == kMaxRefNum ? 1 : nextRefNum_ + 1;
  {
    std::lock_guard<std::mutex> io(fork->io);
    fork->paths.push_back(path.get());
  }
  forks_[key] = fork;
  paths_[path->refnum] = path;
  *refnum = path->refnum;
  return noErr;
}

OSErr OpenForks::LookupLocked(FSIORefNum refnum, std::shared_ptr<AccessPath>* path) const {
  auto found = paths_.find(refnum);
  if (found == paths_.end() || found->second->closing) return rfNumErr;
  *path = found->second;
  return noErr;
}

OSErr OpenForks::Lookup(FSIORefNum refnum, std::shared_ptr<AccessPath>* path) {
  std::lock_guard<std::mutex> lock(mu_);
  return LookupLocked(refnum, path);
}

OSErr OpenForks::LookupInTurn(FSIORefNum refnum, std::shared_ptr<AccessPath>* path) {
  std::unique_lock<std::mutex> lock(mu_);
  OSErr err = LookupLocked(refnum, path);
  if (err != noErr) return err;
  Fork& fork = *(*path)->fork;
  uint64_t target = fork.submitted;
  while (fork.completed < target) {
    ReleaseHeldLocked();
    changed_.wait(lock);
  }
  return noErr;
}

OSErr OpenForks::Close(FSIORefNum refnum) {
  std::unique_lock<std::mutex> lock(mu_);
  auto found = paths_.find(refnum);
  if (found == paths_.end() || found->second->closing) return rfNumErr;
  std::shared_ptr<AccessPath> path = found->second;
  path->closing = true;
  while (path->inflight > 0) {
    ReleaseHeldLocked();
    changed_.wait(lock);
  }
  paths_.erase(refnum);
  std::shared_ptr<Fork> fork = path->fork;
  bool last;
  {
    std::lock_guard<std::mutex> io(fork->io);
    auto& all = fork->paths;
    all.erase(std::remove(all.begin(), all.end(), path.get()), all.end());
    last = all.empty();
  }
  if (last) forks_.erase(ForkKey{fork->File().st.dev, fork->File().st.ino, fork->kind()});
  return noErr;
}

int32_t OpenForks::PathCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int32_t>(paths_.size());
}

bool OpenForks::IsOpenLocked(const FileStat& file) const {
  return forks_.count(ForkKey{file.dev, file.ino, ForkKind::kData}) != 0 ||
         forks_.count(ForkKey{file.dev, file.ino, ForkKind::kResource}) != 0;
}

void OpenForks::ReleaseHeldLocked() {
  if (!held_) return;
  held_ = false;
  changed_.notify_all();
}

OSErr OpenForks::Submit(AsyncRequest request) {
  std::lock_guard<std::mutex> lock(mu_);
  if (request.path->closing) return rfNumErr;
  if (!workerStarted_) {
    StartWorker();
    workerStarted_ = true;
  }
  std::atomic_ref<OSErr>(const_cast<OSErr&>(request.pb->ioResult)).store(1, std::memory_order_release);
  ++request.path->inflight;
  ++request.path->fork->submitted;
  ++pending_;
  queue_.push_back(std::move(request));
  changed_.notify_all();
  return noErr;
}

AsyncRequest OpenForks::Next() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return !queue_.empty() && !held_; });
  AsyncRequest request = std::move(queue_.front());
  queue_.pop_front();
  return request;
}

void OpenForks::Complete(const AsyncRequest& request, OSErr result, uint32_t actualCount) {
  std::lock_guard<std::mutex> lock(mu_);
  // The block goes back to its owner with the release store of ioResult.
  request.pb->actualCount = actualCount;
  std::atomic_ref<OSErr>(const_cast<OSErr&>(request.pb->ioResult)).store(result, std::memory_order_release);
  --request.path->inflight;
  ++request.path->fork->completed;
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
