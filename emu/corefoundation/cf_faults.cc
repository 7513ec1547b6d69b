// The fault table: for each creating call, how many calls to let through,
// how many to fail after them, and how many were made.
#include "cf_faults.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>

#include "cf_extras.h"
#include "cf_testing.h"

namespace cf {
namespace {

// Decides for each creating call whether it is to give null. A creating function asks ShouldFail,
// which counts the call and then uses up skips before failures, while the CFTesting functions find
// an entry by name to set or read it. Names and enum values both come from CF_CREATORS, so a
// position in this array is also the Creator value and the index of its fault entry. One mutex
// guards the entries.
constexpr std::array kCreatorNames = {
#define CF_CREATOR_NAME(name) #name,
    CF_CREATORS(CF_CREATOR_NAME)
#undef CF_CREATOR_NAME
};

// Each listed name is a CoreFoundation call this library declares.
#define CF_CREATOR_DECLARED(name) static_assert(std::is_function_v<decltype(::name)>, #name);
CF_CREATORS(CF_CREATOR_DECLARED)
#undef CF_CREATOR_DECLARED

struct Fault {
  CFIndex skip = 0;
  CFIndex fail = 0;
  CFIndex calls = 0;
};

class FaultTable {
 public:
  static FaultTable &Get() {
    // Not deleted at exit, so calls made while static objects are being destroyed still find the
    // table and its mutex.
    static FaultTable *table = new FaultTable;
    return *table;
  }

  bool Count(Creator creator) {
    std::lock_guard lock(mu_);
    Fault &fault = faults_[static_cast<size_t>(creator)];
    ++fault.calls;
    // With skip 2 and fail 1, two calls return false as skip falls to 0, the third returns true,
    // and later ones return false again.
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

  // Leaves calls as it was, so setting a fault midway keeps the count so far.
  void Set(Creator creator, CFIndex skip, CFIndex fail) {
    std::lock_guard lock(mu_);
    Fault &fault = faults_[static_cast<size_t>(creator)];
    fault.skip = skip;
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
  for (size_t i = 0; i < kCreatorNames.size(); ++i) {
    if (std::strcmp(kCreatorNames[i], name) == 0) return static_cast<Creator>(i);
  }
  return std::nullopt;
}

}  // namespace

bool ShouldFail(Creator creator) { return FaultTable::Get().Count(creator); }

}  // namespace cf

Boolean CFTestingFailCalls(const char *callName, CFIndex skip, CFIndex count) {
  std::optional<cf::Creator> creator = cf::CreatorNamed(callName);
  if (!creator || skip < 0 || count < 1) return false;
  cf::FaultTable::Get().Set(*creator, skip, count);
  return true;
}

const char *CFTestingFailableCall(CFIndex index) {
  if (index < 0 || static_cast<size_t>(index) >= cf::kCreatorNames.size()) return nullptr;
  return cf::kCreatorNames[index];
}

CFIndex CFTestingCallCount(const char *callName) {
  std::optional<cf::Creator> creator = cf::CreatorNamed(callName);
  return creator ? cf::FaultTable::Get().Calls(*creator) : -1;
}

void CFTestingResetFaults(void) { cf::FaultTable::Get().Reset(); }
