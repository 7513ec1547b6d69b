// The lookup rule every host glue function follows: an entry point is asked
// of the resolver while its cache is null, and a null answer is kept only
// until the next call, which asks again.
#pragma once

#include "bridge/host_state.h"

template <typename Proc>
Proc CachedEntry(Proc &cache, const char *entryName) {
  if (!cache && gResolver) cache = reinterpret_cast<Proc>(gResolver(entryName));
  return cache;
}
