// The progress line: while a call into the plugin yields to the host (a
// stream with Yield set transfers), a line on standard error names the call
// and tells how many bytes the run's yielding calls have moved and at what
// rate; it goes away when the call returns. Bytes moved are those of the
// strings and memoryblocks a yielding call took or gave back.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "host.h"

namespace hostrun {

class Progress {
 public:
  explicit Progress(std::ostream &terminal) : terminal_(terminal) {}

  void Begin(std::string call);
  void Tick();  // the host's yield hook
  // The call has returned, having carried that many bytes in its values.
  void End(int64_t bytes);
  // Takes the line off the terminal, leaving the call in progress.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  std::ostream &terminal_;
  std::string call_;
  bool active_ = false;
  bool shown_ = false;
  bool yielded_ = false;
  int64_t moved_ = 0;           // by the run's yielding calls that have returned
  Clock::duration yielding_{};  // the time those calls took
  Clock::time_point started_;
  Clock::time_point lastDrawn_;
};

// The bytes of the strings and memoryblocks among a call's arguments and result.
int64_t BytesCarried(const hostemu::Host &host, const hostemu::CallResult &result);

// "12.5 MiB", "900 B": a byte count as a person reads it.
std::string ReadableBytes(double bytes);

}  // namespace hostrun
