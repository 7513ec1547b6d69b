// Whether a run of bytes is plain ASCII: the choice of encoding for a string
// read from a fork. Looks at sixteen bytes a load, 256 a step, and stops at
// the first step holding a byte of 0x80 or more.
#pragma once

#include <stdint.h>

// True when every one of the size bytes at bytes is below 0x80 (also for a
// size of 0 or less). bytes needs no particular alignment.
bool AllBytesBelow0x80(const uint8_t *bytes, int32_t size);
