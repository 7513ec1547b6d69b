// The progress line: while a call into the plugin yields to the host (a
// stream with Yield set transfers), a line on standard error names the call
// and tells how far the run has read through the fork it reads (as the call
// began; see read_through.h), how many bytes the run's yielding calls have
// moved and at what rate; it goes away when the call returns. Bytes moved
// are those of the strings and memoryblocks a yielding call took or gave
// back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "host.h"
#include "read_through.h"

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
  ReadThrough readThrough_;
  std::optional<ForkState> reading_;  // the fork read through, as the call began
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

// "42% of 100.0 MiB": how far a position is through a fork's size.
std::string ReadablePart(const ForkState &fork);

// "12.5 MiB", "900 B": a byte count as a person reads it.
std::string ReadableBytes(double bytes);

}  // namespace hostrun
