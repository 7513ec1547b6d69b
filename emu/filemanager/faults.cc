#include "faults.h"

#include <string.h>

#include <atomic>
#include <iterator>
#include <mutex>
#include <vector>

#include "errors.h"

namespace fm {
namespace {

constexpr const char* kCallNames[] = {
    "FSGetDataForkName", "FSGetResourceForkName", "FSOpenFork",      "FSCloseFork",
    "FSFlushFork",       "FSGetForkCBInfo",       "FSGetForkSize",   "FSSetForkSize",
    "FSGetForkPosition", "FSSetForkPosition",     "FSAllocateFork",  "PBReadForkSync",
    "PBWriteForkSync",   "PBReadForkAsync",       "PBWriteForkAsync", "FSGetCatalogInfo",
    "FSCreateFileUnicode", "FSDeleteObject",      "FSPathMakeRef",
};
static_assert(std::size(kCallNames) == static_cast<size_t>(Call::kFSPathMakeRef) + 1);

struct Fault {
  Call call;
  OSErr result;
  int32_t after;
  int32_t count;
  int32_t permission;
  int32_t fork;
};

struct FaultList {
  std::mutex mu;
  std::vector<Fault> faults;
  std::atomic<size_t> live{0};
};

FaultList& Faults() {
  static FaultList* list = new FaultList;  // outlives every caller at exit
  return *list;
}

bool Matches(const Fault& f, Call call, int32_t fork, int32_t permission) {
  return f.call == call && (f.fork == kFMTestAnyFork || f.fork == fork) &&
         (f.permission == kFMTestAnyPermission || f.permission == permission);
}

}  // namespace

OSErr InjectedFault(Call call, int32_t fork, int32_t permission) {
  FaultList& list = Faults();
  if (list.live.load(std::memory_order_relaxed) == 0) return noErr;
  std::lock_guard<std::mutex> lock(list.mu);
  for (auto it = list.faults.begin(); it != list.faults.end(); ++it) {
    if (!Matches(*it, call, fork, permission)) continue;
    if (it->after > 0) {
      --it->after;
      return noErr;
    }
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

MAC_EXPORT OSErr FMTestInjectFault(const FMTestFault* fault) {
  if (fault == nullptr || fault->call == nullptr || fault->count < 1 || fault->after < 0)
    return paramErr;
  size_t index = 0;
  while (index < std::size(fm::kCallNames) && strcmp(fm::kCallNames[index], fault->call) != 0)
    ++index;
  if (index == std::size(fm::kCallNames)) return paramErr;
  OSErr result = fault->posixErrno != 0 ? fm::ErrnoToOSErr(fault->posixErrno) : fault->result;
  fm::FaultList& list = Faults();
  std::lock_guard<std::mutex> lock(list.mu);
  list.faults.push_back({static_cast<fm::Call>(index), result, fault->after, fault->count,
                         fault->permission, fault->fork});
  list.live.store(list.faults.size(), std::memory_order_relaxed);
  return noErr;
}

MAC_EXPORT OSErr FMTestFailNext(const char* call, int32_t count, OSErr result) {
  FMTestFault fault = {call, result, 0, 0, count, kFMTestAnyPermission, kFMTestAnyFork};
  return FMTestInjectFault(&fault);
}

void fm::ClearFaults() {
  FaultList& list = Faults();
  std::lock_guard<std::mutex> lock(list.mu);
  list.faults.clear();
  list.live.store(0, std::memory_order_relaxed);
}
