/*
 * Turns the rows of a run into text in three forms: a tab-separated file that ReadRows can load
 * again, a table on stdout, and JSON. NaN marks a figure that does not exist, and each form shows
 * it differently: blank or a dash in the table, null in JSON, nan in the tab-separated file. The
 * table sets the modes side by side by looking up the first mode's rows in each of them, while the
 * JSON lists each mode's rows as they come.
 */
#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

struct Section {
  const char *key;
  const char *title;
};

// Sections print in this order. A row's section must equal a key exactly, or the table leaves the
// row out, though WriteJson still writes it.
constexpr Section kSections[] = {
    {"reads", "1. Reads (ratio: time / baseline's time; a floor is the host's own share of the transfer)"},
    {"writes", "2. Writes (the same)"},
    {"copies", "3. Copies, read then write (ratio: time / pread+pwrite time)"},
    {"yield", "4. Yield mode, pinned (ratio: Yield true / Yield false)"},
    {"small", "5. Small transfers (ratio: plugin / pread or pwrite of as many bytes)"},
    {"metadata", "6. Metadata (ratio: plugin / POSIX call)"},
    {"split", "7. Where the time goes (nanoseconds per call; target: most the layer may add)"},
};

// Rounds a fraction to whole percent for show: 0.152 gives 15%. Noisy compares the unrounded
// figure, so that row still exceeds a limit of 0.15.
std::string Spread(double v) {
  if (std::isnan(v)) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", v * 100);
  return text;
}

bool Noisy(const Row &r) { return !std::isnan(r.target) && !std::isnan(r.spread) && r.spread > kNoisySpread; }

std::string Number(double v) {
  if (std::isnan(v)) return "-";
  char text[32];
  const double a = std::fabs(v);
  // Fewer decimals as the figure grows: 1234.6 gives 1235, 123.46 gives 123.5, 12.346 gives 12.35.
  // The size is tested before rounding, so 99.996 comes out as 100.00.
  std::snprintf(text, sizeof text, a >= 1000 ? "%.0f" : a >= 100 ? "%.1f" : a >= 10 ? "%.2f" : "%.3f", v);
  return text;
}

std::string Ratio(double v) {
  if (std::isnan(v)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", v);
  return text;
}

// "ok" or "MISS" when the row has a target, else blank. Split rows aim their
// value at the target, every other row its ratio.
const char *Verdict(const Row &r) {
  if (std::isnan(r.target)) return "";
  const double measured = r.section == "split" ? r.value : r.ratio;
  // NaN compares false with everything, so without this test a missing figure would read as MISS.
  if (std::isnan(measured)) return "";
  // Meeting the target exactly is ok. The unrounded figure decides: a ratio of 1.104 against 1.10
  // prints as 1.10x and still says MISS.
  return measured <= r.target ? "ok" : "MISS";
}

// Section and name, leading blanks included, identify a row; the first match wins. The pointer
// leads into mode.rows and holds until that vector changes.
const Row *Find(const ModeResults &mode, const Row &like) {
  for (const Row &r : mode.rows) {
    if (r.section == like.section && r.name == like.name) return &r;
  }
  return nullptr;
}

std::string Json(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    // Without the cast, a byte of 0x80 or more would be negative where char is signed and would be
    // escaped as a control character.
    if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// JSON cannot express NaN or infinity, hence null. Six significant digits are kept: 1234567
// becomes 1.23457e+06.
std::string Json(double v) {
  if (std::isnan(v) || std::isinf(v)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

// Seventeen significant digits let strtod restore the same double, and it reads nan back as NaN.
std::string Field(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

}  // namespace

// Writes nine fields a line, in the order ReadRows expects. Text goes out unescaped, so the string
// fields must hold no tab or newline.
bool WriteRows(const std::string &path, const std::vector<Row> &rows) {
  std::ofstream out(path);
  for (const Row &r : rows) {
    out << r.section << '\t' << r.name << '\t' << r.unit << '\t' << Field(r.value) << '\t' << r.baselineName << '\t'
        << Field(r.baseline) << '\t' << Field(r.ratio) << '\t' << Field(r.target) << '\t' << Field(r.spread) << '\n';
  }
  // Flushing first lets a failure to write the last buffered bytes show in the result; a file that
  // could not be opened also gives false.
  return static_cast<bool>(out.flush());
}

// Appends to rows without clearing it. A malformed line gives false, and the rows read before it
// stay in the vector.
bool ReadRows(const std::string &path, std::vector<Row> *rows) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    // An empty field between two tabs still yields an item, so a row without a baseline name
    // splits into nine. An empty last field would be lost, but the last one, spread, is written as
    // a number or nan.
    for (std::string item; std::getline(fields, item, '\t');) f.push_back(item);
    if (f.size() != 9) return false;
    rows->push_back({f[0], f[1], f[2], std::strtod(f[3].c_str(), nullptr), f[4], std::strtod(f[5].c_str(), nullptr),
                     std::strtod(f[6].c_str(), nullptr), std::strtod(f[7].c_str(), nullptr),
                     std::strtod(f[8].c_str(), nullptr)});
  }
  return true;
}

void PrintTable(const RunInfo &info, const std::vector<ModeResults> &modes) {
  if (modes.empty()) return;
  std::printf("LargeBinaryStream benchmarks: %.1f MiB file, warm page cache, %s build, in %s\n",
              static_cast<double>(info.sizeBytes) / (1 << 20), info.build.c_str(), info.folder.c_str());
  std::printf("%d interleaved rounds; figures are medians, ratios medians of per-round ratios.\n", info.rounds);
  std::printf("Small transfers: %lld calls a run; metadata: %lld calls a run.\n",
              static_cast<long long>(info.smallCalls), static_cast<long long>(info.metadataCalls));
  if (info.yieldProcessors.size() > 1) {
    std::printf("Yield mode pinned to processor %d, then to %d and %d. Load averages: %s.\n", info.yieldProcessors[0],
                info.yieldProcessors[0], info.yieldProcessors[1], info.load.c_str());
  } else {
    std::printf("Yield mode pinned to processor %d, the one this run may use. Load averages: %s.\n",
                info.yieldProcessors[0], info.load.c_str());
  }
  std::printf("spread: of the per-round ratios, (largest - smallest) / median.\n\n");

  std::printf("%-50s %-14s %-15s", "", "", "");
  for (const ModeResults &m : modes) {
    std::printf(" | %-37s", m.hostAllocator ? "host emulator's allocator" : "C library defaults");
  }
  std::printf(" | target\n");
  std::printf("  %-48s %-14s %-15s", "measured", "baseline", "unit");
  for (size_t i = 0; i < modes.size(); ++i) {
    std::printf(" | %9s %9s %7s %5s %3s", "value", "baseline", "ratio", "sprd", "");
  }
  std::printf(" |\n");

  for (const Section &section : kSections) {
    std::printf("\n%s\n", section.title);
    // The first mode decides which rows appear, their order and the target at the right. Each
    // mode's own row supplies its figures and verdict; a row it lacks leaves blank cells.
    for (const Row &row : modes.front().rows) {
      if (row.section != section.key) continue;
      std::printf("  %-48s %-14s %-15s", row.name.c_str(), row.baselineName.c_str(), row.unit.c_str());
      for (const ModeResults &m : modes) {
        const Row *r = Find(m, row);
        if (!r) {
          std::printf(" | %37s", "");
          continue;
        }
        std::printf(" | %9s %9s %7s %5s %4s", Number(r->value).c_str(), Number(r->baseline).c_str(),
                    Ratio(r->ratio).c_str(), Spread(r->spread).c_str(), Verdict(*r));
      }
      if (std::isnan(row.target)) {
        std::printf(" |\n");
      } else if (row.section == "split") {
        std::printf(" | <= %s\n", Number(row.target).c_str());
      } else {
        std::printf(" | <= %s\n", Ratio(row.target).c_str());
      }
    }
  }
  // Whether the figures can decide the targets at all.
  int noisy = 0;
  int targets = 0;
  for (const ModeResults &m : modes) {
    for (const Row &r : m.rows) {
      // Split rows are judged by value, which a spread of ratios says nothing about. A row with a
      // target in two modes counts twice in targets.
      if (std::isnan(r.target) || r.section == "split") continue;
      ++targets;
      if (Noisy(r)) ++noisy;
    }
  }
  if (noisy > 0) {
    std::printf(
        "\nTOO NOISY: %d of the %d rows with a target spread more than %.0f%% between rounds; "
        "their figures cannot decide the target (more rounds, a larger file or a quieter machine).\n",
        noisy, targets, kNoisySpread * 100);
  } else {
    std::printf("\nEvery row with a target spread %.0f%% or less between rounds.\n", kNoisySpread * 100);
  }
  std::fflush(stdout);
}

bool WriteJson(const std::string &path, const RunInfo &info, const std::vector<ModeResults> &modes) {
  std::ofstream out(path);
  out << "{\n"
      << "  \"file_size_bytes\": " << info.sizeBytes << ",\n"
      << "  \"page_cache\": \"warm\",\n"
      << "  \"build\": " << Json(info.build) << ",\n"
      << "  \"rounds\": " << info.rounds << ",\n"
      << "  \"small_calls_per_run\": " << info.smallCalls << ",\n"
      << "  \"metadata_calls_per_run\": " << info.metadataCalls << ",\n"
      << "  \"load_averages\": " << Json(info.load) << ",\n"
      << "  \"ratio\": \"plugin time per operation / baseline time per operation, median of per-round ratios\",\n"
      << "  \"modes\": [";
  for (size_t m = 0; m < modes.size(); ++m) {
    // The comma goes before each element but the first, because JSON allows none after the last.
    out << (m ? "," : "") << "\n    {\n      \"host_allocator\": " << (modes[m].hostAllocator ? "true" : "false")
        << ",\n      \"rows\": [";
    for (size_t i = 0; i < modes[m].rows.size(); ++i) {
      const Row &r = modes[m].rows[i];
      // A name's leading blanks are the table's outline: two a level.
      const size_t blanks = r.name.find_first_not_of(' ');
      out << (i ? "," : "") << "\n        {\"section\": " << Json(r.section)
          << ", \"name\": " << Json(r.name.substr(blanks)) << ", \"level\": " << blanks / 2
          << ", \"unit\": " << Json(r.unit) << ", \"value\": " << Json(r.value)
          << ", \"baseline_name\": " << (r.baselineName.empty() ? "null" : Json(r.baselineName))
          << ", \"baseline\": " << Json(r.baseline) << ", \"ratio\": " << Json(r.ratio)
          << ", \"target\": " << Json(r.target) << ", \"spread\": " << Json(r.spread) << "}";
    }
    out << "\n      ]\n    }";
  }
  out << "\n  ]\n}\n";
  return static_cast<bool>(out.flush());
}

}  // namespace bench
