// The figures of one run, how a child process hands them to its parent, and
// how they are shown: a table on stdout and results.json.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr double kNone = NAN;

// One line of the report. A ratio is always time over time: the plugin's
// time per operation divided by the baseline's, median over the rounds, so
// 1.00 is as fast as the baseline and 2.00 twice as slow.
struct Row {
  std::string section;  // "copy", "yield", "small", "metadata", "split"
  std::string name;     // what was measured; leading blanks set it under the row above
  std::string unit;     // "MB/s", "ns/call", "us/call", "ns/block", "yields/transfer"
  double value = kNone;
  std::string baselineName;  // empty when the row has no baseline
  double baseline = kNone;
  double ratio = kNone;
  double target = kNone;  // the largest ratio (or, for "split", value) aimed at
  double spread = kNone;  // of the per-round ratios: (largest - smallest) / median
};

// A row with a target whose per-round ratios spread more than this is too
// noisy for its figure to decide the target.
constexpr double kNoisySpread = 0.15;

struct ModeResults {
  bool hostAllocator = true;  // the host emulator's allocator, or the C library's defaults
  std::vector<Row> rows;
};

struct RunInfo {
  int64_t sizeBytes = 0;
  int rounds = 0;
  int64_t smallCalls = 0;
  int64_t metadataCalls = 0;
  std::string folder;
  std::string build;  // "i386" or "x86_64"
  std::vector<int> yieldProcessors;
  std::string load;  // the load averages when the run began and ended
};

// Rows as tab-separated lines, one a row, for the parent to read back.
bool WriteRows(const std::string &path, const std::vector<Row> &rows);
bool ReadRows(const std::string &path, std::vector<Row> *rows);

void PrintTable(const RunInfo &info, const std::vector<ModeResults> &modes);
bool WriteJson(const std::string &path, const RunInfo &info, const std::vector<ModeResults> &modes);

}  // namespace bench
