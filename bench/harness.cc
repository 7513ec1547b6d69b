/*
 * Runs variants in turn, keeps their times round by round and reduces them to medians and ratios.
 * RunInterleaved gives one Timings per variant, in the order of its argument, and the figures are
 * worked out from those. Entry i of two Timings from the same call belongs to the same round,
 * which is what lets RoundRatios divide them pair by pair.
 */
#include "harness.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

double TimeOneRun(const Variant &v, int64_t *operations) {
  // Stays outside the clock, so removing a file or seeking is not charged to the variant. It may
  // be null.
  if (v.prepare) v.prepare();
  const auto start = std::chrono::steady_clock::now();
  *operations = v.run();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(stop - start).count();
}

}  // namespace

std::vector<Timings> RunInterleaved(const std::vector<Variant> &variants, int rounds, bool warmup) {
  std::vector<Timings> out(variants.size());
  for (size_t i = 0; i < variants.size(); ++i) out[i].name = variants[i].name;
  if (warmup) {
    // The time is dropped but the count is kept, so the first timed round is already checked
    // against it.
    for (size_t i = 0; i < variants.size(); ++i) TimeOneRun(variants[i], &out[i].operations);
  }
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < variants.size(); ++k) {
      // With three variants, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. Results are stored by
      // i, so they stay with their variant.
      const size_t i = (k + static_cast<size_t>(round)) % variants.size();
      int64_t operations = 0;
      const double seconds = TimeOneRun(variants[i], &operations);
      if (operations <= 0) Die("%s made no operations", variants[i].name.c_str());
      if (out[i].operations != 0 && out[i].operations != operations) {
        Die("%s made %lld operations, then %lld", variants[i].name.c_str(), static_cast<long long>(out[i].operations),
            static_cast<long long>(operations));
      }
      out[i].operations = operations;
      out[i].seconds.push_back(seconds);
    }
  }
  return out;
}

// Sorts a copy, because callers need their values left in round order. 3, 1, 2 gives 2, and 4, 1,
// 2, 3 gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double MedianSeconds(const Timings &t) { return Median(t.seconds); }

double NanosPerOperation(const Timings &t) { return MedianSeconds(t) * 1e9 / static_cast<double>(t.operations); }

namespace {

// Dividing by the operations first lets variants with different counts per run be compared.
std::vector<double> RoundRatios(const Timings &a, const Timings &b) {
  std::vector<double> ratios;
  const size_t n = std::min(a.seconds.size(), b.seconds.size());
  for (size_t i = 0; i < n; ++i) {
    const double perA = a.seconds[i] / static_cast<double>(a.operations);
    const double perB = b.seconds[i] / static_cast<double>(b.operations);
    ratios.push_back(perA / perB);
  }
  return ratios;
}

}  // namespace

double MedianRatio(const Timings &a, const Timings &b) { return Median(RoundRatios(a, b)); }

double RatioSpread(const Timings &a, const Timings &b) {
  const std::vector<double> ratios = RoundRatios(a, b);
  // Without a round in common there is no smallest or largest to dereference.
  if (ratios.empty()) return 0;
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  return (*high - *low) / Median(ratios);
}

void Die(const char *format, ...) {
  std::fputs("lbs_bench: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::exit(1);
}

// The mode matters when flags ask for creation, and the umask still applies. The caller closes the
// descriptor.
int OpenOrDie(const std::string &path, int flags) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0) Die("cannot open %s: %s", path.c_str(), std::strerror(errno));
  return fd;
}

}  // namespace bench
