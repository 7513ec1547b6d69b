// The progress line: while a call into the plugin yields to the host (a
// stream with Yield set transfers), a line on the terminal names the call
// and how long it has run, and goes away when the call returns.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace hostrun {

class Progress {
 public:
  explicit Progress(std::ostream &terminal) : terminal_(terminal) {}

  void Begin(std::string call);
  void Tick();  // the host's yield hook
  void End();

 private:
  using Clock = std::chrono::steady_clock;

  std::ostream &terminal_;
  std::string call_;
  bool active_ = false;
  bool shown_ = false;
  long yields_ = 0;
  unsigned frame_ = 0;
  Clock::time_point started_;
  Clock::time_point lastDrawn_;
};

}  // namespace hostrun
