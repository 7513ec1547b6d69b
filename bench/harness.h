// Timing by interleaved rounds. Every variant of a group runs once per round,
// in an order that rotates from round to round, so that the slow drift of a
// shared machine (other jobs, writeback, frequency changes) falls on all
// variants alike. Figures are medians over the rounds; a ratio is the median
// of the per-round ratios, each taken between runs made moments apart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Variant {
  std::string name;
  // Untimed work before each run: removing the previous copy, seeking back.
  std::function<void()> prepare;
  // The timed work. Returns the number of operations it made (blocks copied,
  // calls), by which its time is divided.
  std::function<int64_t()> run;
};

struct Timings {
  std::string name;
  std::vector<double> seconds;  // one per round, in round order
  int64_t operations = 0;       // per run
};

// Runs each variant once untimed when `warmup` is true, then `rounds` timed
// rounds. Variants that report different operation counts from one run to the
// next are a fault of the benchmark and end the program.
std::vector<Timings> RunInterleaved(const std::vector<Variant> &variants, int rounds, bool warmup);

double Median(std::vector<double> values);
double MedianSeconds(const Timings &t);
// Median time of one operation, in nanoseconds.
double NanosPerOperation(const Timings &t);
// Median over the rounds of a's time divided by b's, per operation.
double MedianRatio(const Timings &a, const Timings &b);
// How far those per-round ratios spread: (largest - smallest) / median.
double RatioSpread(const Timings &a, const Timings &b);

// Prints a message to stderr and ends the program with status 1.
[[noreturn]] void Die(const char *format, ...) __attribute__((format(printf, 1, 2)));

// open(2) with mode 0644, or Die naming the path.
int OpenOrDie(const std::string &path, int flags);

}  // namespace bench
