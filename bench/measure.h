// The benchmark groups: each builds its variants, runs them interleaved and
// turns the timings into report rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_ops.h"
#include "report.h"
#include "scratch.h"

namespace bench {

struct Settings {
  std::string folder;           // the temporary folder the files are in
  std::string sources[2];       // by Data: files of `size` bytes
  std::string shortSources[2];  // by Data: files of shortSize bytes, for chunks below 64 KiB
  std::string smallFile;        // a file of smallRegion bytes that small writes go to
  int64_t size = 0;
  int64_t shortSize = 0;
  std::vector<int> yieldProcessors;  // one or two: yield mode runs pinned to the first, then to both
  int rounds = 0;
  int64_t smallCalls = 0;
  int64_t smallRegion = 0;
  int64_t metadataCalls = 0;
  // Compare every copy with its source once after its group.
  bool verifyCopies = false;

  // The file that transfers of `chunk` bytes a call read: small chunks read
  // a shorter file, so that each run stays within a second or so.
  const std::string &SourceFor(Data data, int32_t chunk) const {
    return chunk < (64 << 10) ? shortSources[static_cast<int>(data)] : sources[static_cast<int>(data)];
  }
};

// Reads, writes and copies, each chunk size on text and on random bytes.
std::vector<Row> MeasureTransfers(const Settings &settings, PluginSession *session);
// Copies with "Yield" true against false, pinned to one processor, then two.
std::vector<Row> MeasureYield(const Settings &settings, PluginSession *session);
std::vector<Row> MeasureSmallTransfers(const Settings &settings, PluginSession *session);
std::vector<Row> MeasureMetadata(const Settings &settings, PluginSession *session);

}  // namespace bench
