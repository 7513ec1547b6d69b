// The host's entry points, as the resolver hands them out by name.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace hostemu::detail {

enum class EntryPoint {
  RegisterPluginVersion,
  REALGetRBVersion,
  PluginRegisterClass,
  PluginRegisterClassExtension,
  PluginNewInstance,
  REALSetPropValueString,
  REALSetPropValueInt,
  RuntimeRaiseException,
  REALUnlockObject,
  REALBuildString,
  REALSetStringEncoding,
  REALGetStringEncoding,
  REALLockString,
  REALUnlockString,
  REALConvertString,
  PluginGetStringData,
  StringGetCString,
  REALLoadGlobalMethod,
  PluginDisposeStringData,
  REALYieldToRB,
  REALFSRefFromFolderItem,
  newMemoryBlock,
  memoryBlockGetPtr,
  memoryBlockGetSize,
  Count,
};
constexpr size_t kEntryPointCount = static_cast<size_t>(EntryPoint::Count);

std::optional<EntryPoint> EntryPointByName(std::string_view name);

// The address of an entry point's function, whatever the host's options.
void *EntryPointFunction(EntryPoint ep);

}  // namespace hostemu::detail
