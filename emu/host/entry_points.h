// The host's entry points, as the resolver hands them out by name.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "entry_point_list.h"

namespace hostemu::detail {

enum class EntryPoint {
#define HOST_ENTRY_POINT_ENUMERATOR(name, signature, failable) name,
  HOST_ENTRY_POINTS(HOST_ENTRY_POINT_ENUMERATOR)
#undef HOST_ENTRY_POINT_ENUMERATOR
      Count,
};
constexpr size_t kEntryPointCount = static_cast<size_t>(EntryPoint::Count);

std::optional<EntryPoint> EntryPointByName(std::string_view name);

// The address of an entry point's function, whatever the host's options.
void *EntryPointFunction(EntryPoint ep);

// The name of the index-th entry point a test can make fail, from 0; null
// past the last.
const char *FailableEntryPoint(size_t index);
bool Failable(EntryPoint ep);

}  // namespace hostemu::detail
