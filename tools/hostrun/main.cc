// hostrun [options] program.bas [-- args...]: runs a program of the host's
// language against the plugin bundle, in the host emulator.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "runner.h"
#include "stop.h"

namespace {

// Printed on standard output for --help, with status 0, and on standard error below the message
// when an argument is wrong.
constexpr char kUsage[] =
    "usage: hostrun [options] program.bas [-- args...]\n"
    "       hostrun [options] - [-- args...]     (the program from standard input)\n"
    "options:\n"
    "  --plugin PATH          the plugin bundle, ELF or Mach-O (default: LargeBinaryStream.bundle next to hostrun)\n"
    "  --host-version V       the version the host reports, or 'none' for a host without one\n"
    "  --without ENTRY-POINT  a host without this entry point (repeatable)\n"
    "  --trace                each call into the plugin, on standard error\n"
    "  --progress             a progress line on standard error, when it is a terminal, while transfers yield\n"
    "  --max-steps N          stop the program after N steps (exit status 124)\n"
    "  --timeout SECONDS      stop the program after that long (exit status 124)\n";

// Returns the exit status instead of exiting, so that main can end with return Usage(...) at the
// very argument that fails.
int Usage(const std::string &problem) {
  std::cerr << "hostrun: " << problem << "\n" << kUsage;
  return hostrun::kExitProgramError;
}

// The bundle of the build: LargeBinaryStream.bundle in hostrun's own folder.
std::string DefaultPlugin() {
  char self[4096];
  // readlink puts no NUL after its result, so the string is built from the count n. Without a
  // readable link the bundle's bare name has to do.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "LargeBinaryStream.bundle";
  std::string path(self, static_cast<size_t>(n));
  // The + 1 keeps the slash: /opt/bin/hostrun gives /opt/bin/ and then the bundle's name. With no
  // slash at all, npos + 1 wraps to 0 and the folder part is empty.
  return path.substr(0, path.rfind('/') + 1) + "LargeBinaryStream.bundle";
}

bool ParseVersion(const std::string &text, std::optional<double> *version) {
  if (text == "none") {
    // An empty optional stands for 'none', which keeps it apart from a version of 0.
    version->reset();
    return true;
  }
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number: "2019x" leaves end on the x. Empty text needs its own test,
  // since end then already stands on the closing NUL; errno, cleared above, shows a value out of
  // range.
  if (text.empty() || *end != '\0' || errno != 0) return false;
  *version = v;
  return true;
}

bool ParsePositive(const std::string &text, double *value) {
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  // Written as !(v > 0) rather than v <= 0 so that NaN, which strtod reads and which fails every
  // comparison, is refused too.
  if (text.empty() || *end != '\0' || errno != 0 || !(v > 0)) return false;
  *value = v;
  return true;
}

bool ParseCount(const std::string &text, int64_t *value) {
  char *end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // A count too large for long long sets errno, and a fraction such as 1.5 stops at its dot; both
  // are refused like 0.
  if (text.empty() || *end != '\0' || errno != 0 || v <= 0) return false;
  *value = v;
  return true;
}

// The whole text of a program file (or of standard input, for "-"); a
// folder or anything unreadable is refused with the reason.
bool ReadProgram(const std::string &program, std::string *source, std::string *error) {
  const bool standardInput = program == "-";
  const std::string name = standardInput ? "standard input" : program;
  int fd = standardInput ? STDIN_FILENO : ::open(program.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
  if (ok && S_ISDIR(st.st_mode)) {
    *error = name + " is a folder, not a program";
    ok = false;
    // The folder has its message already; errno 0 keeps the general one below from replacing it.
    errno = 0;
  }
  char buffer[1 << 16];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that arrives during the read is no failure; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    source->append(buffer, static_cast<size_t>(n));
  }
  // This comes before the close, which could change errno.
  if (!ok && errno != 0) *error = "cannot read " + name + ": " + std::strerror(errno);
  if (!standardInput && fd >= 0) ::close(fd);
  return ok;
}

// The progress line is for a person watching a terminal that can redraw a
// line, never for a file, a pipe or a dumb terminal.
bool ProgressCanBeShown() {
  const char *term = std::getenv("TERM");
  return ::isatty(STDERR_FILENO) && !(term && std::strcmp(term, "dumb") == 0);
}

}  // namespace

int main(int argc, char **argv) {
  hostrun::RunOptions options;
  options.pluginPath = DefaultPlugin();
  std::string program;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves i on to the value it returns, so the loop's own ++i then passes it; null when the
    // option is the last argument.
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--") {
      // Leaves i on the first argument after --, where the copying loop below begins.
      ++i;
      break;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--plugin" || arg == "--host-version" || arg == "--without" || arg == "--max-steps" ||
               arg == "--timeout") {
      const char *v = value();
      if (!v) return Usage(arg + " needs a value");
      if (arg == "--max-steps") {
        if (!ParseCount(v, &options.limits.maxSteps))
          return Usage("--max-steps takes a count above 0, not '" + std::string(v) + "'");
      } else if (arg == "--timeout") {
        if (!ParsePositive(v, &options.limits.seconds))
          return Usage("--timeout takes seconds above 0, not '" + std::string(v) + "'");
      } else if (arg == "--plugin") {
        options.pluginPath = v;
      } else if (arg == "--without") {
        options.host.withheld.insert(v);
      } else if (!ParseVersion(v, &options.host.version)) {
        return Usage("--host-version takes a number or 'none', not '" + std::string(v) + "'");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone - is too short for this test and goes on to be the program, which ReadProgram takes
      // as standard input.
      return Usage("unknown option " + arg);
    } else if (program.empty()) {
      program = arg;
    } else {
      return Usage("one program at a time; arguments for it go after --");
    }
  }
  if (program.empty()) return Usage("no program given");
  for (; i < argc; ++i) options.args.push_back(argv[i]);

  std::string source, error;
  if (!ReadProgram(program, &source, &error)) {
    std::cerr << "hostrun: " << error << "\n";
    return hostrun::kExitProgramError;
  }
  std::string fileName = program == "-" ? "<stdin>" : program;
  options.progress = options.progress && ProgressCanBeShown();
  // Each line of output leaves at once, so that nothing the program printed
  // is lost to a crash or a kill.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  hostrun::CatchStopSignals();
  return hostrun::RunProgram(fileName, source, options, std::cout, std::cerr);
}
