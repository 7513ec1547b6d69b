/*
 * Finds the processors the process may use, ranks them by how idle they were over a sampling
 * interval, and restricts the process's threads to a chosen set. The ranking subtracts two
 * snapshots of cumulative kernel counters, so it blocks its caller for the whole interval. The
 * allowed set has to be read before pinning, because sched_getaffinity reports the narrowed mask
 * afterwards.
 */
#include "pinning.h"

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "harness.h"

namespace bench {

std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) Die("sched_getaffinity: %s", std::strerror(errno));
  std::vector<int> processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

namespace {

// Idle and total ticks per processor.
std::map<int, std::pair<uint64_t, uint64_t>> Ticks() {
  std::map<int, std::pair<uint64_t, uint64_t>> ticks;
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    // The summary line has a space at index 3 and is skipped; "cpu12 ..." has a digit there. The
    // size test comes first so that line[3] exists.
    if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) {
      continue;
    }
    std::istringstream fields(line.substr(3));
    int cpu = 0;
    fields >> cpu;
    uint64_t value = 0, total = 0, idle = 0;
    for (int i = 0; fields >> value; ++i) {
      total += value;
      // Fields count from 0 after the processor number: for 10 0 5 80 5, total is 100 and idle is
      // 85.
      if (i == 3 || i == 4) idle += value;  // idle, iowait
    }
    ticks[cpu] = {idle, total};
  }
  return ticks;
}

}  // namespace

std::vector<int> IdlestProcessors(const std::vector<int> &allowed, size_t count, double seconds) {
  const auto before = Ticks();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = Ticks();
  std::vector<std::pair<double, int>> idleness;
  for (int cpu : allowed) {
    const auto a = before.find(cpu);
    const auto b = after.find(cpu);
    if (a == before.end() || b == after.end()) continue;
    const double total = static_cast<double>(b->second.second - a->second.second);
    const double idle = static_cast<double>(b->second.first - a->second.first);
    // Counters that did not advance rank as fully busy, which avoids dividing by zero. With 40
    // idle ticks out of 50 the score is 0.8.
    idleness.push_back({total > 0 ? idle / total : 0, cpu});
  }
  // Stable, so equally idle processors keep their order in `allowed`.
  std::stable_sort(idleness.begin(), idleness.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
  std::vector<int> chosen;
  for (size_t i = 0; i < idleness.size() && chosen.size() < count; ++i) chosen.push_back(idleness[i].second);
  return chosen;
}

void PinProcess(const std::vector<int> &processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : processors) CPU_SET(cpu, &set);
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks) Die("cannot list the threads: %s", std::strerror(errno));
  while (const dirent *entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    // Affinity belongs to a thread, so each task id needs its own call.
    if (sched_setaffinity(tid, sizeof set, &set) != 0) Die("sched_setaffinity: %s", std::strerror(errno));
  }
  closedir(tasks);
}

}  // namespace bench
