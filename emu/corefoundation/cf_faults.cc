// The fault table: for each creating call, how many calls to let through,
// how many to fail after them, and how many were made.
#include "cf_faults.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>

#include "cf_testing.h"

namespace cf {
namespace {

struct CreatorName {
  Creator creator;
  const char *name;
};

constexpr std::array kCreatorNames = {
    CreatorName{Creator::kStringCreateMutableCopy, "CFStringCreateMutableCopy"},
    CreatorName{Creator::kStringCreateWithCharacters, "CFStringCreateWithCharacters"},
    CreatorName{Creator::kStringCreateWithBytes, "CFStringCreateWithBytes"},
    CreatorName{Creator::kStringCreateWithCString, "CFStringCreateWithCString"},
    CreatorName{Creator::kURLCreateFromFileSystemRepresentation,
                "CFURLCreateFromFileSystemRepresentation"},
    CreatorName{Creator::kURLCopyLastPathComponent, "CFURLCopyLastPathComponent"},
    CreatorName{Creator::kURLCreateCopyDeletingLastPathComponent,
                "CFURLCreateCopyDeletingLastPathComponent"},
    CreatorName{Creator::kURLCopyAbsoluteURL, "CFURLCopyAbsoluteURL"},
};

static_assert(kCreatorNames.size() == static_cast<size_t>(Creator::kURLCopyAbsoluteURL) + 1,
              "every creating call has a name");

struct Fault {
  CFIndex skip = 0;
  CFIndex fail = 0;
  CFIndex calls = 0;
};

class FaultTable {
 public:
  static FaultTable &Get() {
    static FaultTable *table = new FaultTable;
    return *table;
  }

  bool Count(Creator creator) {
    std::lock_guard lock(mu_);
    Fault &fault = faults_[static_cast<size_t>(creator)];
    ++fault.calls;
    if (fault.skip > 0) {
      --fault.skip;
      return false;
    }
    if (fault.fail > 0) {
      --fault.fail;
      return true;
    }
    return false;
  }

  void Set(Creator creator, CFIndex skip, CFIndex fail) {
    std::lock_guard lock(mu_);
    Fault &fault = faults_[static_cast<size_t>(creator)];
    fault.skip = fail > 0 ? skip : 0;
    fault.fail = fail;
  }

  CFIndex Calls(Creator creator) {
    std::lock_guard lock(mu_);
    return faults_[static_cast<size_t>(creator)].calls;
  }

  void Reset() {
    std::lock_guard lock(mu_);
    faults_ = {};
  }

 private:
  FaultTable() = default;

  std::mutex mu_;
  std::array<Fault, kCreatorNames.size()> faults_{};
};

std::optional<Creator> CreatorNamed(const char *name) {
  if (name == nullptr) return std::nullopt;
  for (const CreatorName &entry : kCreatorNames) {
    if (std::strcmp(entry.name, name) == 0) return entry.creator;
  }
  return std::nullopt;
}

}  // namespace

bool ShouldFail(Creator creator) { return FaultTable::Get().Count(creator); }

}  // namespace cf

Boolean CFTestingFailCalls(const char *callName, CFIndex skip, CFIndex count) {
  std::optional<cf::Creator> creator = cf::CreatorNamed(callName);
  if (!creator || skip < 0 || count < 0) return false;
  cf::FaultTable::Get().Set(*creator, skip, count);
  return true;
}

Boolean CFTestingFailNextCalls(const char *callName, CFIndex count) {
  return CFTestingFailCalls(callName, 0, count);
}

CFIndex CFTestingCallCount(const char *callName) {
  std::optional<cf::Creator> creator = cf::CreatorNamed(callName);
  return creator ? cf::FaultTable::Get().Calls(*creator) : -1;
}

void CFTestingResetFaults(void) { cf::FaultTable::Get().Reset(); }
