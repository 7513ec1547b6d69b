// A program from its text to its exit status: parse, load the plugin into a
// fresh host, check, run, and ask the host's accounting what is left.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "stop.h"

namespace hostrun {

enum ExitStatus {
  kExitFinished = 0,
  kExitUncaught = 1,       // an exception no Try caught
  kExitProgramError = 2,   // a syntax or type error (nothing ran), or a plugin that cannot be loaded
  kExitAccounting = 3,     // a leak, a lock still held, or a host fault
  kExitLimit = 124,        // --max-steps or --timeout reached
  kExitInterrupted = 130,  // SIGINT
  kExitTerminated = 143,   // SIGTERM
};

struct RunOptions {
  std::string pluginPath;
  hostemu::HostOptions host;
  bool trace = false;     // each call into the plugin, on err
  bool progress = false;  // the progress line, on err (the caller knows whether it is a terminal)
  std::vector<std::string> args;
  RunLimits limits;
};

// A stop between statements unwinds the program, so that what it opened is
// closed. A stop while a call into the plugin yields cannot unwind the
// plugin's frames: the program's output is flushed and the process exits
// there and then, with the same status and message.
int RunProgram(const std::string &fileName, std::string_view source, const RunOptions &options, std::ostream &out,
               std::ostream &err);

}  // namespace hostrun
