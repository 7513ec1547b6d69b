// The fault-injection list behind fm_testing.h, consulted by every call.
#pragma once

#include "call_list.h"
#include "fm_testing.h"

namespace fm {

// The File Manager calls, for fault matching.
enum class Call {
#define FM_CALL_ENUMERATOR(name) k##name,
  FM_CALLS(FM_CALL_ENUMERATOR)
#undef FM_CALL_ENUMERATOR
};

// The code an injected fault makes this call give, or noErr. fork is one of
// kFMTestDataFork / kFMTestResourceFork, or kFMTestAnyFork for calls that
// name no fork; permission is FSOpenFork's, else kFMTestAnyPermission.
// Costs one relaxed atomic load while no fault is set.
OSErr InjectedFault(Call call, int32_t fork = kFMTestAnyFork, int32_t permission = kFMTestAnyPermission);

// Removes every fault.
void ClearFaults();

}  // namespace fm
