// Finder information is big-endian on disk and in native byte order in
// FSCatalogInfo, as the File Manager hands it to programs.
#pragma once

#include <stdint.h>

#include "appledouble.h"

namespace fm {

// Turns Finder info and extended Finder info between their on-disk and
// their native order, field by field; the same call goes either way. Files
// and folders lay their Finder info out in fields of different widths.
void SwapFinderInfo(uint8_t bytes[appledouble::kFinderInfoSize], bool folder);

}  // namespace fm
