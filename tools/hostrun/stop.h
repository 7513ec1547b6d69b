// What ends a run before its end: SIGINT or SIGTERM, a budget of steps, a
// time limit. Signal handlers only note the request; the interpreter looks
// between statements, and the host's yield path while a call yields.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace hostrun {

enum class StopCause { None, Interrupt, Terminate, StepLimit, TimeLimit };

struct RunLimits {
  int64_t maxSteps = 0;  // statements the program may run; 0: no limit
  double seconds = 0;    // how long it may run; 0: no limit
};

// Catches SIGINT and SIGTERM for the rest of the process. The first of them
// asks the run to stop; a second, while the first waits to be seen (a call
// into the plugin that never yields), ends the process at once.
void CatchStopSignals();

// A run's view of the requests to stop.
class StopCheck {
 public:
  explicit StopCheck(RunLimits limits);

  // Counts one step of the program; the cause, when it should stop now.
  StopCause Step();
  // Signals and the time limit only, for the yield path.
  StopCause Pending() const;

  // 130 and 143 as a shell reports the signals, 124 for a limit.
  static int ExitStatus(StopCause cause);
  // "stopped by SIGINT", "stopped after 1000 steps (--max-steps)", ...
  std::string Describe(StopCause cause) const;

 private:
  using Clock = std::chrono::steady_clock;

  RunLimits limits_;
  int64_t steps_ = 0;
  Clock::time_point deadline_;
};

}  // namespace hostrun
