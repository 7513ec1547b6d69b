// lbs_bench: the plugin against raw POSIX I/O, side by side in one run.
//
// The parent makes the files, then runs the measurements once per allocator
// setting, each in a child process of its own (the program run again with
// --child), because the host's allocator setting is process-wide and cannot
// be undone once made. It then prints one table and writes the JSON.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "harness.h"
#include "measure.h"
#include "plugin_ops.h"
#include "report.h"
#include "scratch.h"
#include "temp_folder.h"

extern char **environ;

namespace bench {
namespace {

struct Options {
  int64_t size = int64_t{1} << 30;
  int rounds = 7;
  int64_t smallCalls = 200000;
  int64_t metadataCalls = 20000;
  bool verify = false;
  std::string json;
  std::string tempParent;
  std::string bundle = LBS_BENCH_BUNDLE;
  std::vector<bool> modes = {true, false};  // keepLargeAllocations, in run order
  std::string only;                         // one group alone: copy, small or metadata
  // Set in a child: the folder the parent made, and where the rows go.
  std::string childFolder;
  std::string childRows;
};

const char kUsage[] =
    "usage: lbs_bench [--size N[K|M|G]] [--rounds N] [--quick] [--verify] [--json FILE]\n"
    "                 [--dir FOLDER] [--bundle PATH] [--allocator keep|release|both]\n"
    "                 [--only copy|small|metadata] [--small-calls N] [--metadata-calls N]\n"
    "  --size       bytes of the file copied (default 1G); K, M, G are powers of 1024\n"
    "  --rounds     interleaved rounds per group (default 7)\n"
    "  --quick      an 8 MiB file, 3 rounds and fewer calls: exercises every benchmark\n"
    "  --verify     compare every copy with its source (always on with --quick)\n"
    "  --json       write the results there\n"
    "  --dir        make the temporary folder in FOLDER (default: the system temp folder)\n"
    "  --bundle     the plugin bundle (default: the one built next to this program)\n"
    "  --allocator  the host's keepLargeAllocations setting(s) to measure (default both)\n"
    "  --only       run one group of benchmarks alone, for profiling\n"
    "  --small-calls, --metadata-calls  calls a run (default 200000 and 20000)\n";

int64_t ParseSize(const char *text) {
  char *end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  int shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift) ++end;
  if (end == text || *end || n <= 0) Die("not a size: %s", text);
  return static_cast<int64_t>(n) << shift;
}

int64_t ParseCount(const char *text) {
  char *end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (end == text || *end || n <= 0) Die("not a count: %s", text);
  return n;
}

Options ParseOptions(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) Die("%s needs a value", arg.c_str());
      return argv[++i];
    };
    if (arg == "--size") {
      o.size = ParseSize(value());
    } else if (arg == "--rounds") {
      o.rounds = static_cast<int>(ParseCount(value()));
    } else if (arg == "--quick") {
      o.size = 8 << 20;
      o.rounds = 3;
      o.smallCalls = 20000;
      o.metadataCalls = 2000;
      o.verify = true;
    } else if (arg == "--verify") {
      o.verify = true;
    } else if (arg == "--json") {
      o.json = value();
    } else if (arg == "--dir") {
      o.tempParent = value();
    } else if (arg == "--bundle") {
      o.bundle = value();
    } else if (arg == "--allocator") {
      const std::string which = value();
      if (which == "keep") {
        o.modes = {true};
      } else if (which == "release") {
        o.modes = {false};
      } else if (which == "both") {
        o.modes = {true, false};
      } else {
        Die("--allocator takes keep, release or both");
      }
    } else if (arg == "--only") {
      o.only = value();
      if (o.only != "copy" && o.only != "small" && o.only != "metadata") Die("--only takes copy, small or metadata");
    } else if (arg == "--small-calls") {
      o.smallCalls = ParseCount(value());
    } else if (arg == "--metadata-calls") {
      o.metadataCalls = ParseCount(value());
    } else if (arg == "--child") {
      o.childFolder = value();
      o.childRows = value();
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else {
      std::fputs(kUsage, stderr);
      std::exit(2);
    }
  }
  return o;
}

Settings SettingsIn(const std::string &folder, const Options &o) {
  Settings s;
  s.folder = folder;
  s.source = folder + "/source.bin";
  s.smallFile = folder + "/small.bin";
  s.size = o.size;
  s.rounds = o.rounds;
  s.smallCalls = o.smallCalls;
  s.smallRegion = std::min<int64_t>(o.size, 1 << 20);
  s.metadataCalls = o.metadataCalls;
  s.verifyCopies = o.verify;
  return s;
}

// In a child: one host, one allocator setting, every group.
int RunChild(const Options &o, bool keepLargeAllocations) {
  const Settings s = SettingsIn(o.childFolder, o);
  PluginSession session(o.bundle, keepLargeAllocations);
  WarmPageCache(s.source);
  const struct {
    const char *name;
    std::vector<Row> (*measure)(const Settings &, PluginSession *);
  } groups[] = {{"copy", MeasureCopies}, {"small", MeasureSmallTransfers}, {"metadata", MeasureMetadata}};
  std::vector<Row> rows;
  for (const auto &group : groups) {
    if (!o.only.empty() && o.only != group.name) continue;
    std::vector<Row> more = group.measure(s, &session);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  if (!WriteRows(o.childRows, rows)) Die("cannot write %s", o.childRows.c_str());
  return 0;
}

// Runs this program again as a child for one allocator setting and reads
// back its rows.
ModeResults RunMode(int argc, char **argv, const std::string &folder, bool keepLargeAllocations) {
  const std::string rows = folder + (keepLargeAllocations ? "/rows-keep.tsv" : "/rows-release.tsv");
  std::vector<std::string> args(argv, argv + argc);
  args.push_back("--allocator");
  args.push_back(keepLargeAllocations ? "keep" : "release");
  args.push_back("--child");
  args.push_back(folder);
  args.push_back(rows);
  std::vector<char *> childArgv;
  for (std::string &a : args) childArgv.push_back(a.data());
  childArgv.push_back(nullptr);

  std::fprintf(stderr, "lbs_bench: keepLargeAllocations %s\n", keepLargeAllocations ? "true" : "false");
  pid_t pid;
  const int err = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgv.data(), environ);
  if (err != 0) Die("cannot run the measurements: %s", std::strerror(err));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Die("waitpid: %s", std::strerror(errno));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("the measurements failed");
  ModeResults mode;
  mode.keepLargeAllocations = keepLargeAllocations;
  if (!ReadRows(rows, &mode.rows)) Die("cannot read %s", rows.c_str());
  return mode;
}

int Main(int argc, char **argv) {
  const Options o = ParseOptions(argc, argv);
  if (!o.childFolder.empty()) return RunChild(o, o.modes.front());

  std::optional<lbs_testing::TempFolder> folder;
  try {
    folder.emplace(o.tempParent);
  } catch (const std::system_error &e) {
    Die("%s", e.what());
  }
  const Settings s = SettingsIn(folder->path().string(), o);
  std::fprintf(stderr, "lbs_bench: writing %lld bytes to %s\n", static_cast<long long>(s.size), s.source.c_str());
  WriteSourceFile(s.source, s.size);
  WriteSourceFile(s.smallFile, s.smallRegion);

  std::vector<ModeResults> modes;
  for (const bool keep : o.modes) modes.push_back(RunMode(argc, argv, folder->path().string(), keep));

  const RunInfo info{s.size, s.rounds, s.smallCalls, s.metadataCalls, folder->path().string(),
                     sizeof(void *) == 4 ? "i386" : "x86_64"};
  PrintTable(info, modes);
  if (!o.json.empty()) {
    if (!WriteJson(o.json, info, modes)) Die("cannot write %s", o.json.c_str());
    std::printf("\nwrote %s\n", o.json.c_str());
  }
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char **argv) { return bench::Main(argc, argv); }
