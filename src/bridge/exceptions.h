// Raising exceptions of the host language.
#pragma once

#include <stdint.h>

// Raises a host exception of the named class, or a RuntimeException when the
// host does not know that class. The exception reaches the host program once
// the calling plugin function has returned.
void RaiseException(const char *exceptionClassName, const char *message, uint32_t errorNumber);
