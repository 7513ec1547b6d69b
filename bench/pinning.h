// Which processors the benchmark's threads run on: every thread the process
// has (the host's and the File Manager's worker), pinned together; threads
// started later inherit the mask of the thread that starts them.
#pragma once

#include <cstddef>
#include <vector>

namespace bench {

// The processors the process may use, as it started.
std::vector<int> AllowedProcessors();
// The `count` of `allowed` that were idlest over the next `seconds`, by the
// kernel's per-processor counters (/proc/stat); idlest first.
std::vector<int> IdlestProcessors(const std::vector<int> &allowed, size_t count, double seconds);
// Restricts every thread of the process to `processors`.
void PinProcess(const std::vector<int> &processors);

}  // namespace bench
