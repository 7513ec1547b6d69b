#include "progress.h"

#include <cstdio>

namespace hostrun {

namespace {
// Redrawing more often than this only costs the transfer time.
constexpr std::chrono::milliseconds kRedrawInterval{100};
}  // namespace

void Progress::Begin(std::string call) {
  call_ = std::move(call);
  active_ = true;
  shown_ = false;
  yields_ = 0;
  started_ = Clock::now();
}

void Progress::Tick() {
  if (!active_) return;
  ++yields_;
  Clock::time_point now = Clock::now();
  if (shown_ && now - lastDrawn_ < kRedrawInterval) return;
  static constexpr char kSpinner[] = "|/-\\";
  double seconds = std::chrono::duration<double>(now - started_).count();
  char status[64];
  std::snprintf(status, sizeof status, " %c %.1f s, %ld yield%s", kSpinner[frame_++ & 3], seconds, yields_,
                yields_ == 1 ? "" : "s");
  terminal_ << '\r' << call_ << status << "\033[K" << std::flush;
  shown_ = true;
  lastDrawn_ = now;
}

void Progress::End() {
  if (shown_) terminal_ << "\r\033[K" << std::flush;
  active_ = false;
  shown_ = false;
}

}  // namespace hostrun
