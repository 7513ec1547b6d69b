/*
 * Keeps a status line on the terminal while a plugin call runs. Begin resets the state for a call,
 * Tick marks it as yielding and redraws, and End erases the line and adds to the totals. Only
 * calls that ticked count towards moved_ and yielding_, so the rate ignores the others.
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace hostrun {

namespace {
// Redrawing more often than this only costs the transfer time.
constexpr std::chrono::milliseconds kRedrawInterval{100};
}  // namespace

// A 1000-byte string argument and a 24-byte MemoryBlock result give 1024; other kinds add nothing.
int64_t BytesCarried(const hostemu::Host &host, const hostemu::CallResult &result) {
  int64_t bytes = 0;
  auto add = [&](const hostemu::Value &v) {
    if (v.kind() == hostemu::Kind::String) bytes += static_cast<int64_t>(host.StringBytes(v).size());
    if (v.kind() == hostemu::Kind::MemoryBlock) bytes += host.MemoryBlockSize(v);
  };
  for (const hostemu::Value &arg : result.args) add(arg);
  add(result.value);
  return bytes;
}

std::string ReadableBytes(double bytes) {
  static constexpr const char *kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  size_t unit = 0;
  // Stops at the last unit however large the number. 1536 becomes "1.5 KiB", while 1023 stays
  // "1023 B".
  while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string ReadablePart(const ForkState &fork) {
  // A position past the end is capped at the size, so the share stays within 100%.
  const double part = static_cast<double>(std::min(fork.position, fork.size)) / static_cast<double>(fork.size);
  return std::to_string(static_cast<int>(part * 100)) + "% of " + ReadableBytes(static_cast<double>(fork.size));
}

void Progress::Begin(std::string call) {
  call_ = std::move(call);
  reading_ = readThrough_.Look(OpenForkStates());
  active_ = true;
  shown_ = false;
  yielded_ = false;
  started_ = Clock::now();
}

void Progress::Tick() {
  if (!active_) return;
  yielded_ = true;
  Clock::time_point now = Clock::now();
  // The first tick of a call draws at once; later ones wait out the interval.
  if (shown_ && now - lastDrawn_ < kRedrawInterval) return;
  std::string status = "  ";
  if (reading_) status += ReadablePart(*reading_) + ", ";
  // Covers finished calls only, because a call's bytes are not known until End.
  status += ReadableBytes(static_cast<double>(moved_)) + " moved";
  double seconds = std::chrono::duration<double>(yielding_).count();
  if (moved_ > 0 && seconds > 0) status += ", " + ReadableBytes(static_cast<double>(moved_) / seconds) + "/s";
  terminal_ << '\r' << call_ << status << "\033[K" << std::flush;
  shown_ = true;
  lastDrawn_ = now;
}

void Progress::End(int64_t bytes) {
  Clear();
  if (active_ && yielded_) {
    moved_ += bytes;
    yielding_ += Clock::now() - started_;
  }
  active_ = false;
}

void Progress::Clear() {
  if (shown_) terminal_ << "\r\033[K" << std::flush;
  shown_ = false;
}

}  // namespace hostrun
