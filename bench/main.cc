// lbs_bench: the plugin against raw POSIX I/O, side by side in one run.
//
// The parent makes the files, then runs the measurements once per allocator
// (the host emulator's own, then the C library's defaults), each in a child
// process of its own (the program run again with --child), so that neither
// inherits the other's heap. It then prints one table and writes the JSON.
#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "harness.h"
#include "measure.h"
#include "pinning.h"
#include "plugin_ops.h"
#include "report.h"
#include "scratch.h"
#include "temp_folder.h"

// RunMode hands this to posix_spawn, so the children get the parent's environment.
extern char **environ;

namespace bench {
namespace {

// Every file size is a multiple of the largest chunk, so that each chunk
// size moves whole chunks.
constexpr int64_t kLargestChunk = 16 << 20;
// Transfers below 64 KiB a call read files of this size.
constexpr int64_t kShortSourceSize = 16 << 20;

// Parent and child parse the same command line into this, so they agree on everything but what
// RunMode appends for the child.
struct Options {
  int64_t size = int64_t{64} << 20;
  int rounds = 7;
  int64_t smallCalls = 200000;
  int64_t metadataCalls = 20000;
  bool verify = false;
  // Has no option of its own; --quick lowers it to 4 MiB.
  int64_t shortSize = kShortSourceSize;
  std::string json;
  std::string tempParent;
  std::string bundle = LBS_BENCH_BUNDLE;
  std::vector<bool> modes = {true, false};  // the host emulator's allocator or not, in run order
  std::string only;                         // one group alone
  std::vector<int> yieldProcessors;         // empty: the two idlest when the run starts (one if only one)
  // Set in a child: the folder the parent made, and where the rows go.
  std::string childFolder;
  std::string childRows;
};

const char kUsage[] =
    "usage: lbs_bench [--size N[K|M|G]] [--rounds N] [--quick] [--verify] [--json FILE]\n"
    "                 [--dir FOLDER] [--bundle PATH] [--allocator host|clib|both] [--cpus A[,B]]\n"
    "                 [--only transfers|yield|small|metadata] [--small-calls N] [--metadata-calls N]\n"
    "  --size       bytes of each file read (default 64M; a multiple of 16M); K, M, G are powers of 1024\n"
    "  --rounds     interleaved rounds per group (default 7)\n"
    "  --quick      16 MiB files (4 MiB for small chunks), 3 rounds, fewer calls: every benchmark, quickly\n"
    "  --verify     compare every copy with its source (always on with --quick)\n"
    "  --json       write the results there (checked for writing before the run)\n"
    "  --dir        make the temporary folder in FOLDER (default: the system temp folder)\n"
    "  --bundle     the plugin bundle (default: the one built next to this program)\n"
    "  --allocator  the host emulator's own allocator, the C library's defaults, or both (default)\n"
    "  --cpus       the processors yield mode is pinned to, one then both (default: the two idlest at\n"
    "               the start); with one, or on a machine of one, yield mode runs on one core alone\n"
    "  --only       run one group of benchmarks alone, for profiling\n"
    "  --small-calls, --metadata-calls  calls a run (default 200000 and 20000)\n";

// 64M gives 64 << 20 = 67108864 bytes, four of the largest chunks. 100M is refused as no multiple
// of 16M, and 16MB for the letter left after the suffix.
int64_t ParseSize(const char *text) {
  char *end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text, &end, 10);
  int shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift) ++end;
  // A bare K gets past the first test, since end has moved beyond the letter, but strtoll gave 0
  // and that is refused.
  if (end == text || *end || n <= 0 || errno == ERANGE) Die("not a size: %s", text);
  // Tested before the shift, which would otherwise overflow. With G the largest n is INT64_MAX >>
  // 30 = 8589934591.
  if (n > (INT64_MAX >> shift)) Die("too large a size: %s", text);
  const int64_t size = static_cast<int64_t>(n) << shift;
  if (size % kLargestChunk != 0) Die("--size must be a multiple of 16M: %s", text);
  return size;
}

std::vector<int> ParseProcessors(const char *text) {
  int a = -1, b = -1;
  char extra = 0;
  // The third conversion catches what follows a second number: 2,3 gives two fields, while 2,3,4
  // gives three and is refused. The order given is kept, as MeasureYield takes the first processor
  // for its one-core runs.
  const int fields = std::sscanf(text, "%d,%d%c", &a, &b, &extra);
  std::vector<int> processors;
  if (fields == 1 && a >= 0) {
    processors = {a};
  } else if (fields == 2 && a >= 0 && b >= 0 && a != b) {
    processors = {a, b};
  } else {
    Die("--cpus takes one processor number or two different ones, e.g. 2,3");
  }
  const std::vector<int> allowed = AllowedProcessors();
  for (int cpu : processors) {
    // Stops the program at the command line, before files are written or a measurement starts.
    if (std::find(allowed.begin(), allowed.end(), cpu) == allowed.end()) Die("processor %d is not ours to use", cpu);
  }
  return processors;
}

// Zero is refused too, since RunInterleaved ends the program when a run makes no operations.
// Unlike ParseSize this takes no suffix, so 200K is not a count.
int64_t ParseCount(const char *text) {
  char *end = nullptr;
  const long long n = std::strtoll(text, &end, 10);
  if (end == text || *end || n <= 0) Die("not a count: %s", text);
  return n;
}

// Options are taken from left to right, and a later one replaces an earlier one. RunMode relies on
// this when it appends its own --allocator and --cpus to the user's arguments.
Options ParseOptions(int argc, char **argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, so that the loop does not then take it for an option.
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) Die("%s needs a value", arg.c_str());
      return argv[++i];
    };
    if (arg == "--size") {
      o.size = ParseSize(value());
    } else if (arg == "--rounds") {
      o.rounds = static_cast<int>(ParseCount(value()));
    } else if (arg == "--quick") {
      // Takes effect at its place in the line: --quick --rounds 5 runs 5 rounds, but --rounds 5
      // --quick runs 3.
      o.size = kLargestChunk;
      o.shortSize = 4 << 20;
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
      if (which == "host") {
        o.modes = {true};
      } else if (which == "clib") {
        o.modes = {false};
      } else if (which == "both") {
        o.modes = {true, false};
      } else {
        Die("--allocator takes host, clib or both");
      }
    } else if (arg == "--cpus") {
      o.yieldProcessors = ParseProcessors(value());
    } else if (arg == "--only") {
      o.only = value();
      // These names have to match the groups table in RunChild. A name accepted here but absent
      // there would measure nothing and still end with success.
      if (o.only != "transfers" && o.only != "yield" && o.only != "small" && o.only != "metadata") {
        Die("--only takes transfers, yield, small or metadata");
      }
    } else if (arg == "--small-calls") {
      o.smallCalls = ParseCount(value());
    } else if (arg == "--metadata-calls") {
      o.metadataCalls = ParseCount(value());
    } else if (arg == "--child") {
      // RunMode passes this option, followed by the folder and then the rows file. A folder that
      // is not empty is what makes Main act as a child.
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

// Called by the parent and by the child with the same folder, so the files the parent writes are
// the ones the child opens.
Settings SettingsIn(const std::string &folder, const Options &o) {
  Settings s;
  s.folder = folder;
  for (const Data data : {Data::kRandom, Data::kText}) {
    // The enumerator's value is the index, and the readers of these arrays use the same cast.
    s.sources[static_cast<int>(data)] = folder + "/" + DataName(data) + ".bin";
    s.shortSources[static_cast<int>(data)] = folder + "/" + DataName(data) + "-short.bin";
  }
  s.smallFile = folder + "/small.bin";
  s.size = o.size;
  s.shortSize = std::min(o.size, o.shortSize);
  s.yieldProcessors = o.yieldProcessors;
  if (s.yieldProcessors.empty()) {
    // On a shared machine, the two that were busy least just now; on a
    // machine of one, that one.
    const std::vector<int> allowed = AllowedProcessors();
    // Asks for two processors, or for one where no more are allowed. A child does not get here,
    // because RunMode passes the parent's choice with --cpus; the allocators are thus compared on
    // the same processors.
    s.yieldProcessors = IdlestProcessors(allowed, std::min<size_t>(allowed.size(), 2), 0.5);
    if (s.yieldProcessors.empty()) Die("cannot tell which processors this process may use");
  }
  s.rounds = o.rounds;
  s.smallCalls = o.smallCalls;
  // ParseSize takes nothing below 16 MiB, so this comes to 1 MiB.
  s.smallRegion = std::min<int64_t>(o.size, 1 << 20);
  s.metadataCalls = o.metadataCalls;
  s.verifyCopies = o.verify;
  return s;
}

// In a child: one host, one allocator setting, every group.
int RunChild(const Options &o, bool hostAllocator) {
  const Settings s = SettingsIn(o.childFolder, o);
  PluginSession session(o.bundle, hostAllocator);
  for (const Data data : {Data::kRandom, Data::kText}) {
    WarmPageCache(s.sources[static_cast<int>(data)]);
    WarmPageCache(s.shortSources[static_cast<int>(data)]);
  }
  // The order here is the order of measuring and of the rows in the file. The names are what
  // --only is compared with.
  const struct {
    const char *name;
    std::vector<Row> (*measure)(const Settings &, PluginSession *);
  } groups[] = {{"transfers", MeasureTransfers},
                {"yield", MeasureYield},
                {"small", MeasureSmallTransfers},
                {"metadata", MeasureMetadata}};
  std::vector<Row> rows;
  for (const auto &group : groups) {
    if (!o.only.empty() && o.only != group.name) continue;
    std::vector<Row> more = group.measure(s, &session);
    rows.insert(rows.end(), more.begin(), more.end());
  }
  // The rows are written once, after the last group. A child that dies before this point tells its
  // parent so by its exit status.
  if (!WriteRows(o.childRows, rows)) Die("cannot write %s", o.childRows.c_str());
  return 0;
}

// Runs this program again as a child for one allocator setting and reads
// back its rows.
ModeResults RunMode(int argc, char **argv, const Settings &s, bool hostAllocator) {
  const std::string &folder = s.folder;
  const std::string rows = folder + (hostAllocator ? "/rows-host.tsv" : "/rows-clib.tsv");
  // Copies the whole command line, program name included. The child's options go at the end, where
  // they win over an --allocator or --cpus the user gave.
  std::vector<std::string> args(argv, argv + argc);
  args.push_back("--allocator");
  args.push_back(hostAllocator ? "host" : "clib");
  // The children pin yield mode where the parent chose.
  args.push_back("--cpus");
  std::string cpus;
  // Joined in the form ParseProcessors reads: 2 and 3 become 2,3 and a single 2 stays 2.
  for (int cpu : s.yieldProcessors) cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu);
  args.push_back(cpus);
  args.push_back("--child");
  args.push_back(folder);
  args.push_back(rows);
  std::vector<char *> childArgv;
  // The pointers lead into the strings of args, so args must not grow or change before the spawn.
  // The array then needs its closing null pointer.
  for (std::string &a : args) childArgv.push_back(a.data());
  childArgv.push_back(nullptr);

  std::fprintf(stderr, "lbs_bench: %s\n", hostAllocator ? "the host emulator's allocator" : "the C library's defaults");
  pid_t pid;
  // /proc/self/exe is the running program itself, whatever argv[0] or the current folder may be.
  // posix_spawn returns its error number directly, so err and not errno goes to strerror.
  const int err = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, childArgv.data(), environ);
  if (err != 0) Die("cannot run the measurements: %s", std::strerror(err));
  int status = 0;
  // A signal can interrupt the wait while the child is still running, so EINTR means waiting
  // again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Die("waitpid: %s", std::strerror(errno));
  }
  // WEXITSTATUS has a meaning after a normal exit alone, so WIFEXITED is asked first; it also
  // catches a child killed by a signal.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("the measurements failed");
  ModeResults mode;
  mode.hostAllocator = hostAllocator;
  if (!ReadRows(rows, &mode.rows)) Die("cannot read %s", rows.c_str());
  return mode;
}

// Ends the program unless `path` can be written: found out before the run,
// not after it. A file made to find out is removed again.
void CheckWritable(const std::string &path) {
  // Has to be asked before open, which may create the file. Afterwards there would be no telling a
  // new file from an old one.
  const bool existed = access(path.c_str(), F_OK) == 0;
  // There is no O_TRUNC, so the results of an earlier run keep their contents through this check.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) Die("cannot write %s: %s", path.c_str(), std::strerror(errno));
  close(fd);
  if (!existed) unlink(path.c_str());
}

// Ends the program unless the folder's volume can hold the files of a run
// and the memory can keep them in the page cache.
void CheckRoom(const std::string &folder, const Settings &s) {
  // At the defaults this is 3 * 64 + 2 * 16 + 1 = 225 MiB.
  const double needed = static_cast<double>(3 * s.size + 2 * s.shortSize + s.smallRegion);
  struct statvfs volume;
  if (statvfs(folder.c_str(), &volume) != 0) Die("cannot ask about %s: %s", folder.c_str(), std::strerror(errno));
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The product is taken
  // in double because it may not fit a 32-bit type.
  const double free = static_cast<double>(volume.f_bavail) * static_cast<double>(volume.f_frsize);
  if (needed > free)
    Die("--size too large: a run needs %.0f MiB in %s, which has %.0f MiB free", needed / (1 << 20), folder.c_str(),
        free / (1 << 20));
  // Double again, since on a 32-bit build the bytes of memory can exceed a long. The default 225
  // MiB of files pass with 450 MiB of memory or more.
  const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  if (needed > memory / 2) {
    Die("--size too large: a run's %.0f MiB of files is more than half the %.0f MiB of memory, too much to stay in "
        "the page cache",
        needed / (1 << 20), memory / (1 << 20));
  }
}

// The load is information for the report, so failing to read it gives a word in its place and does
// not end the run.
std::string LoadAverages() {
  double one = 0, five = 0, fifteen = 0;
  FILE *f = std::fopen("/proc/loadavg", "r");
  if (!f || std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) != 3) {
    if (f) std::fclose(f);
    return "unknown";
  }
  std::fclose(f);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// In the parent, whatever can be refused early is checked before the source files are written, and
// the files are complete before the first child starts.
int Main(int argc, char **argv) {
  const Options o = ParseOptions(argc, argv);
  // A child leaves here, before the JSON check and the making of a folder, although its command
  // line may hold --json and --dir. The --allocator that RunMode appended has left exactly one
  // entry in modes.
  if (!o.childFolder.empty()) return RunChild(o, o.modes.front());
  if (!o.json.empty()) CheckWritable(o.json);

  // The optional lets the folder be made inside the try block and still live to the end of Main,
  // while the children use the files in it.
  std::optional<lbs_testing::TempFolder> folder;
  try {
    folder.emplace(o.tempParent);
  } catch (const std::system_error &e) {
    Die("%s", e.what());
  }
  const std::string path = folder->path().string();
  const Settings s = SettingsIn(path, o);
  CheckRoom(path, s);
  // Read before the files are written, so that this program's own writing does not count in the
  // first figure.
  const std::string loadBefore = LoadAverages();
  std::fprintf(stderr, "lbs_bench: writing files of %lld bytes in %s\n", static_cast<long long>(s.size), path.c_str());
  for (const Data data : {Data::kRandom, Data::kText}) {
    WriteSourceFile(s.sources[static_cast<int>(data)], s.size, data);
    WriteSourceFile(s.shortSources[static_cast<int>(data)], s.shortSize, data);
  }
  // The small writes get a file of their own and so leave the sources unchanged. It is as long as
  // the region they stay within.
  WriteSourceFile(s.smallFile, s.smallRegion);

  std::vector<ModeResults> modes;
  // RunMode waits for its child, so the allocator settings are measured one after the other and do
  // not compete for the machine.
  for (const bool host : o.modes) modes.push_back(RunMode(argc, argv, s, host));

  const RunInfo info{s.size,
                     s.rounds,
                     s.smallCalls,
                     s.metadataCalls,
                     path,
                     sizeof(void *) == 4 ? "i386" : "x86_64",
                     s.yieldProcessors,
                     "at the start " + loadBefore + ", at the end " + LoadAverages()};
  // The table comes before the JSON file, so a failure to write the file does not cost the user
  // the results.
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
