// Every entry point the host hands out by name, once:
// X(name, signature type of host_interface.h, whether a test can make it fail).
// The resolver's table, the EntryPoint enum, the signature checks and the
// list of calls that can be failed are all made from it.
#pragma once

#define HOST_ENTRY_POINTS(X)                                      \
  X(RegisterPluginVersion, RegisterPluginVersionProc, false)      \
  X(REALGetRBVersion, REALGetRBVersionProc, false)                \
  X(PluginRegisterClass, PluginRegisterClassProc, false)          \
  X(PluginRegisterClassExtension, PluginRegisterClassProc, false) \
  X(PluginNewInstance, PluginNewInstanceProc, true)               \
  X(REALSetPropValueString, REALSetPropValueStringProc, false)    \
  X(REALSetPropValueInt, REALSetPropValueIntProc, false)          \
  X(RuntimeRaiseException, RuntimeRaiseExceptionProc, false)      \
  X(REALUnlockObject, REALUnlockObjectProc, false)                \
  X(REALBuildString, REALBuildStringProc, true)                   \
  X(REALSetStringEncoding, REALSetStringEncodingProc, false)      \
  X(REALGetStringEncoding, REALGetStringEncodingProc, false)      \
  X(REALLockString, REALLockStringProc, false)                    \
  X(REALUnlockString, REALUnlockStringProc, false)                \
  X(REALConvertString, REALConvertStringProc, true)               \
  X(PluginGetStringData, PluginGetStringDataProc, true)           \
  X(StringGetCString, StringGetCStringProc, false)                \
  X(REALLoadGlobalMethod, REALLoadGlobalMethodProc, false)        \
  X(PluginDisposeStringData, PluginDisposeStringDataProc, false)  \
  X(REALYieldToRB, REALYieldToRBProc, false)                      \
  X(REALFSRefFromFolderItem, REALFSRefFromFolderItemProc, true)   \
  X(newMemoryBlock, newMemoryBlockProc, true)                     \
  X(memoryBlockGetPtr, memoryBlockGetPtrProc, true)               \
  X(memoryBlockGetSize, memoryBlockGetSizeProc, false)
