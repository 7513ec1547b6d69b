// hostrun [options] program.bas [-- args...]: runs a program of the host's
// language against the plugin bundle, in the host emulator.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <optional>
#include <string>

#include "runner.h"

namespace {

constexpr char kUsage[] =
    "usage: hostrun [options] program.bas [-- args...]\n"
    "       hostrun [options] - [-- args...]     (the program from standard input)\n"
    "options:\n"
    "  --plugin PATH          the plugin bundle (default: LargeBinaryStream.bundle next to hostrun)\n"
    "  --host-version V       the version the host reports, or 'none' for a host without one\n"
    "  --without ENTRY-POINT  a host without this entry point (repeatable)\n"
    "  --trace                each call into the plugin, on standard error\n"
    "  --progress             a progress line on the terminal while transfers yield\n";

int Usage(const std::string &problem) {
  std::cerr << "hostrun: " << problem << "\n" << kUsage;
  return hostrun::kExitProgramError;
}

// The bundle of the build: LargeBinaryStream.bundle in hostrun's own folder.
std::string DefaultPlugin() {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "LargeBinaryStream.bundle";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "LargeBinaryStream.bundle";
}

bool ParseVersion(const std::string &text, std::optional<double> *version) {
  if (text == "none") {
    version->reset();
    return true;
  }
  char *end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0) return false;
  *version = v;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  hostrun::RunOptions options;
  options.pluginPath = DefaultPlugin();
  std::string program;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--") {
      ++i;
      break;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--progress") {
      options.progress = true;
    } else if (arg == "--plugin" || arg == "--host-version" || arg == "--without") {
      const char *v = value();
      if (!v) return Usage(arg + " needs a value");
      if (arg == "--plugin") {
        options.pluginPath = v;
      } else if (arg == "--without") {
        options.host.withheld.insert(v);
      } else if (!ParseVersion(v, &options.host.version)) {
        return Usage("--host-version takes a number or 'none', not '" + std::string(v) + "'");
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (program.empty()) {
      program = arg;
    } else {
      return Usage("one program at a time; arguments for it go after --");
    }
  }
  if (program.empty()) return Usage("no program given");
  for (; i < argc; ++i) options.args.push_back(argv[i]);

  std::ostringstream source;
  std::string fileName = program;
  if (program == "-") {
    fileName = "<stdin>";
    source << std::cin.rdbuf();
  } else {
    std::ifstream file(program, std::ios::binary);
    if (!file) {
      std::cerr << "hostrun: cannot read " << program << ": " << std::strerror(errno) << "\n";
      return hostrun::kExitProgramError;
    }
    source << file.rdbuf();
  }
  // The progress line is for people watching a terminal, never for a file or a pipe.
  options.progress = options.progress && ::isatty(STDOUT_FILENO);
  return hostrun::RunProgram(fileName, source.str(), options, std::cout, std::cerr);
}
