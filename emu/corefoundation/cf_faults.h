// Fault injection for the calls that make objects (see cf_testing.h).
#pragma once

#include "creator_list.h"

namespace cf {

// The calls a fault can be set on.
enum class Creator {
#define CF_CREATOR_ENUMERATOR(name) k##name,
  CF_CREATORS(CF_CREATOR_ENUMERATOR)
#undef CF_CREATOR_ENUMERATOR
};

// Counts one call of `creator` and says whether it is to fail, in which
// case the call gives null without making anything.
bool ShouldFail(Creator creator);

}  // namespace cf
