/*
 * Gathers the reasons to end a run early into one answer the run can poll. The signal handler
 * stores the signal's number in a process-wide flag; Pending reads that flag and the deadline, and
 * Step adds the count of statements. Nothing resets the flag, so a request stays pending for later
 * calls too.
 */
#include "stop.h"

#include <signal.h>

#include <cstdio>

namespace hostrun {
namespace {

volatile sig_atomic_t gStopSignal = 0;

void NoteStopSignal(int signal) {
  // Compares with the same signal: SIGTERM after SIGINT replaces the request instead of ending the
  // process.
  if (gStopSignal == signal) {
    // Asked twice: the run is somewhere it does not look; go at once.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    // A signal is blocked while its own handler runs, so the raised one takes effect as this
    // returns.
    return;
  }
  gStopSignal = signal;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // The File Manager's system calls carry on; the run looks at the request
  // when they are done.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

StopCheck::StopCheck(RunLimits limits) : limits_(limits) {
  // The time runs from construction, not from the first step.
  if (limits_.seconds > 0) {
    deadline_ =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits_.seconds));
  }
}

StopCause StopCheck::Step() {
  StopCause pending = Pending();
  if (pending != StopCause::None) return pending;
  // With maxSteps at 1000, the first 1000 calls pass and the 1001st stops the run.
  if (limits_.maxSteps > 0 && ++steps_ > limits_.maxSteps) return StopCause::StepLimit;
  return StopCause::None;
}

StopCause StopCheck::Pending() const {
  if (gStopSignal == SIGINT) return StopCause::Interrupt;
  if (gStopSignal == SIGTERM) return StopCause::Terminate;
  if (limits_.seconds > 0 && Clock::now() >= deadline_) return StopCause::TimeLimit;
  return StopCause::None;
}

int StopCheck::ExitStatus(StopCause cause) {
  switch (cause) {
    // SIGINT is 2 and SIGTERM 15, giving 130 and 143.
    case StopCause::Interrupt: return 128 + SIGINT;
    case StopCause::Terminate: return 128 + SIGTERM;
    case StopCause::StepLimit:
    case StopCause::TimeLimit: return 124;
    case StopCause::None: break;
  }
  return 0;
}

std::string StopCheck::Describe(StopCause cause) const {
  char seconds[32];
  switch (cause) {
    case StopCause::Interrupt: return "stopped by SIGINT";
    case StopCause::Terminate: return "stopped by SIGTERM";
    case StopCause::StepLimit: return "stopped after " + std::to_string(limits_.maxSteps) + " steps (--max-steps)";
    case StopCause::TimeLimit:
      // %g drops trailing zeros: 10 prints as "10", 2.5 as "2.5".
      std::snprintf(seconds, sizeof seconds, "%g", limits_.seconds);
      return std::string("stopped after ") + seconds + " s (--timeout)";
    case StopCause::None: break;
  }
  return "";
}

}  // namespace hostrun
