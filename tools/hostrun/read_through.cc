/*
 * Picks the open fork whose movement shows how far a run has read, by comparing two snapshots of
 * the File Manager's forks. OpenForkStates takes a snapshot, and Look sets it against the one kept
 * from the call before. The first Look has nothing to compare with, so it gives no fork.
 */
#include "read_through.h"

#include <algorithm>

namespace hostrun {

std::vector<ForkState> OpenForkStates() {
  std::vector<ForkState> forks;
  SInt16 iterator = 0;
  FSIORefNum refnum = 0;
  FSForkInfo info;
  // With volume 0 and the iterator started at 0, successive calls step through the open forks; a
  // result other than noErr, the end of the list included, ends the loop.
  while (FSGetForkCBInfo(0, 0, &iterator, &refnum, &info, nullptr, nullptr) == noErr) {
    forks.push_back({refnum, info.currentPosition, info.logicalEOF});
  }
  return forks;
}

std::optional<ForkState> ReadThrough::Look(std::vector<ForkState> now) {
  auto before = [&](const ForkState &f) -> const ForkState * {
    auto it = std::find_if(last_.begin(), last_.end(), [&](const ForkState &b) { return b.refnum == f.refnum; });
    return it == last_.end() ? nullptr : &*it;
  };
  auto moved = [&](const ForkState &f) { return before(f) && before(f)->position != f.position; };
  auto resized = [&](const ForkState &f) { return before(f) && before(f)->size != f.size; };
  auto readThrough = [&](const ForkState &f) { return moved(f) && !resized(f) && f.size > 0; };

  auto followed = std::find_if(now.begin(), now.end(), [&](const ForkState &f) { return f.refnum == followed_; });
  // A fork that was resized is no longer read through; one that stood
  // still gives way to another that is.
  if (followed == now.end() || resized(*followed) || !moved(*followed)) {
    auto other = std::find_if(now.begin(), now.end(), readThrough);
    // A followed fork that merely stood still is kept when no other qualifies, so a pause in
    // reading does not lose it.
    if (other != now.end() || followed == now.end() || resized(*followed)) followed = other;
  }
  std::optional<ForkState> result;
  if (followed != now.end()) result = *followed;
  followed_ = result ? result->refnum : 0;
  // Done last: followed points into now, and the lambdas above read last_.
  last_ = std::move(now);
  return result;
}

}  // namespace hostrun
