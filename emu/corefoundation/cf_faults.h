// Fault injection for the calls that make objects (see cf_testing.h).
#pragma once

namespace cf {

// The calls a fault can be set on.
enum class Creator {
  kStringCreateMutableCopy,
  kStringCreateWithCharacters,
  kStringCreateWithBytes,
  kStringCreateWithCString,
  kURLCreateFromFileSystemRepresentation,
  kURLCopyLastPathComponent,
  kURLCreateCopyDeletingLastPathComponent,
  kURLCopyAbsoluteURL,
};

// Counts one call of `creator` and says whether it is to fail, in which
// case the call gives null without making anything.
bool ShouldFail(Creator creator);

}  // namespace cf
