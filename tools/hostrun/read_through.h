// The fork a run reads through, for the percentage on the progress line.
// hostrun does not look inside the plugin's streams, so it watches the open
// forks instead: their positions and sizes are read from the File Manager
// when a call into the plugin begins, when none of the plugin's requests is
// pending, so the reading waits on nothing. The fork followed is one whose
// position moved between two such looks while its size stayed: a fork
// being read, or rewritten in place, whose size is what the position goes
// towards. A fork that grows is being written, and how large it will be is
// not known, so it gets no percentage.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "file_manager.h"

namespace hostrun {

struct ForkState {
  FSIORefNum refnum;
  uint64_t position;
  uint64_t size;
};

// Every open fork, as the File Manager tells it.
std::vector<ForkState> OpenForkStates();

class ReadThrough {
 public:
  // Takes the forks as they are now; gives the fork followed, if any.
  std::optional<ForkState> Look(std::vector<ForkState> now);

 private:
  std::vector<ForkState> last_;
  FSIORefNum followed_ = 0;
};

}  // namespace hostrun
