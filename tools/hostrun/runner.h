// A program from its text to its exit status: parse, load the plugin into a
// fresh host, check, run, and ask the host's accounting what is left.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"

namespace hostrun {

enum ExitStatus {
  kExitFinished = 0,
  kExitUncaught = 1,      // an exception no Try caught
  kExitProgramError = 2,  // a syntax or type error (nothing ran), or a plugin that cannot be loaded
  kExitAccounting = 3,    // a leak, a lock still held, or a host fault
};

struct RunOptions {
  std::string pluginPath;
  hostemu::HostOptions host;
  bool trace = false;     // each call into the plugin, on err
  bool progress = false;  // the progress line, on out (the caller knows whether it is a terminal)
  std::vector<std::string> args;
};

int RunProgram(const std::string &fileName, std::string_view source, const RunOptions &options, std::ostream &out,
               std::ostream &err);

}  // namespace hostrun
