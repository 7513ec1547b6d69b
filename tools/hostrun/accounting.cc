/*
 * Compares two snapshots of the host's counters through a table of member pointers and words each
 * difference as a message. The faults follow in their given order, so an empty result means equal
 * counts and no faults.
 */
#include "accounting.h"

namespace hostrun {

std::vector<std::string> AccountingFindings(const hostemu::Accounting &start, const hostemu::Accounting &end,
                                            const std::vector<std::string> &faults) {
  struct Count {
    int64_t hostemu::Accounting::*field;
    const char *what;
  };
  // A counter without a row here is not compared.
  static constexpr Count kCounts[] = {
      {&hostemu::Accounting::objects, "objects alive"},
      {&hostemu::Accounting::strings, "strings alive"},
      {&hostemu::Accounting::stringData, "string data records not disposed of"},
      {&hostemu::Accounting::stringLocks, "string locks held"},
      {&hostemu::Accounting::memoryBlocks, "memoryblocks alive"},
      {&hostemu::Accounting::folderItems, "folderitems alive"},
  };
  std::vector<std::string> findings;
  for (const Count &c : kCounts) {
    int64_t before = start.*c.field;
    int64_t after = end.*c.field;
    // A fall is reported as well as a rise: 3 before and 2 after also makes a finding.
    if (before != after) {
      findings.push_back("leak: " + std::string(c.what) + ": " + std::to_string(after) +
                         " at the end of the program, " + std::to_string(before) + " at its start");
    }
  }
  for (const std::string &fault : faults) findings.push_back("fault: " + fault);
  return findings;
}

}  // namespace hostrun
