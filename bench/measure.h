// The benchmark groups: each builds its variants, runs them interleaved and
// turns the timings into report rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_ops.h"
#include "report.h"

namespace bench {

struct Settings {
  std::string folder;      // the temporary folder the files are in
  std::string source;      // the file the copies read, `size` bytes
  std::string smallFile;   // a file of smallRegion bytes that small writes go to
  int64_t size = 0;
  int rounds = 0;
  int64_t smallCalls = 0;
  int64_t smallRegion = 0;
  int64_t metadataCalls = 0;
  // Compare every copy with its source once after its group.
  bool verifyCopies = false;
};

std::vector<Row> MeasureCopies(const Settings &settings, PluginSession *session);
std::vector<Row> MeasureSmallTransfers(const Settings &settings, PluginSession *session);
std::vector<Row> MeasureMetadata(const Settings &settings, PluginSession *session);

}  // namespace bench
