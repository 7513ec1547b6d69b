/*
 * Keeps a process-wide list of faults set by tests and tells File Manager calls when to fail.
 * FMTestInjectFault turns a call's name into its Call value and appends a fault; InjectedFault
 * scans the list in insertion order, and the first match decides. A mutex guards the list, while
 * the atomic live mirrors its size so that calls can skip the lock when it is empty. Code that
 * changes the list's size must store live again.
 */
#include "faults.h"

#include <string.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <type_traits>
#include <vector>

#include "errors.h"

namespace fm {
namespace {

// Made from the same list as the Call enum, so the index of a name is its enumerator's value;
// FMTestInjectFault's cast relies on this.
constexpr const char *kCallNames[] = {
#define FM_CALL_NAME(name) #name,
    FM_CALLS(FM_CALL_NAME)
#undef FM_CALL_NAME
};

// Each listed name is a File Manager call of file_manager.h.
#define FM_CALL_DECLARED(name) static_assert(std::is_function_v<decltype(::name)>, #name);
FM_CALLS(FM_CALL_DECLARED)
#undef FM_CALL_DECLARED

struct Fault {
  Call call;
  OSErr result;
  int32_t skip;
  int32_t count;
  int32_t permission;
  int32_t fork;
};

struct FaultList {
  std::mutex mu;
  std::vector<Fault> faults;
  std::atomic<size_t> live{0};
};

FaultList &Faults() {
  static FaultList *list = new FaultList;  // outlives every caller at exit
  return *list;
}

bool Matches(const Fault &f, Call call, int32_t fork, int32_t permission) {
  return f.call == call && (f.fork == kFMTestAnyFork || f.fork == fork) &&
         (f.permission == kFMTestAnyPermission || f.permission == permission);
}

}  // namespace

OSErr InjectedFault(Call call, int32_t fork, int32_t permission) {
  FaultList &list = Faults();
  if (list.live.load(std::memory_order_relaxed) == 0) return noErr;
  std::lock_guard<std::mutex> lock(list.mu);
  for (auto it = list.faults.begin(); it != list.faults.end(); ++it) {
    if (!Matches(*it, call, fork, permission)) continue;
    // With skip 2 and count 1, two matching calls pass, the third fails and the fourth passes
    // again. A skipped call ends the scan, so later faults do not see it.
    if (it->skip > 0) {
      --it->skip;
      return noErr;
    }
    // Copied first, because the erase below destroys the fault.
    OSErr result = it->result;
    if (--it->count == 0) {
      list.faults.erase(it);
      list.live.store(list.faults.size(), std::memory_order_relaxed);
    }
    return result;
  }
  return noErr;
}

}  // namespace fm

using fm::Faults;

MAC_EXPORT OSErr FMTestInjectFault(const FMTestFault *fault) {
  if (fault == nullptr || fault->call == nullptr || fault->count < 1 || fault->skip < 0) return paramErr;
  size_t index = 0;
  while (index < std::size(fm::kCallNames) && strcmp(fm::kCallNames[index], fault->call) != 0) ++index;
  if (index == std::size(fm::kCallNames)) return paramErr;
  // A nonzero posixErrno takes precedence over result and is mapped as a real failure would be:
  // ENOSPC gives dskFulErr.
  OSErr result = fault->posixErrno != 0 ? fm::ErrnoToOSErr(fault->posixErrno) : fault->result;
  fm::FaultList &list = Faults();
  std::lock_guard<std::mutex> lock(list.mu);
  list.faults.push_back(
      {static_cast<fm::Call>(index), result, fault->skip, fault->count, fault->permission, fault->fork});
  list.live.store(list.faults.size(), std::memory_order_relaxed);
  return noErr;
}

MAC_EXPORT OSErr FMTestFailCalls(const char *call, int32_t skip, int32_t count, OSErr result) {
  FMTestFault fault = {call, skip, count, result, 0, kFMTestAnyPermission, kFMTestAnyFork};
  return FMTestInjectFault(&fault);
}

MAC_EXPORT const char *FMTestFailableCall(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= std::size(fm::kCallNames)) return nullptr;
  return fm::kCallNames[index];
}

void fm::ClearFaults() {
  FaultList &list = Faults();
  std::lock_guard<std::mutex> lock(list.mu);
  list.faults.clear();
  list.live.store(0, std::memory_order_relaxed);
}
