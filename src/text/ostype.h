// Four-character codes from host strings.
#pragma once

#include <stdint.h>

#include "host_interface.h"

// The first four Mac Roman characters of the string, padded with spaces, read
// as a big-endian number; four spaces (0x20202020) for nil, an empty string or
// a text that cannot be had in Mac Roman.
uint32_t REALstringToOSType(REALstring string);
