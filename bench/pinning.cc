#include "pinning.h"

#include <dirent.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

void PinProcess(const std::vector<int> &processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : processors) CPU_SET(cpu, &set);
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks) Die("cannot list the threads: %s", std::strerror(errno));
  while (const dirent *entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (sched_setaffinity(tid, sizeof set, &set) != 0) Die("sched_setaffinity: %s", std::strerror(errno));
  }
  closedir(tasks);
}

}  // namespace bench
