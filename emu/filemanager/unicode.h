// Conversions between the File Manager's UTF-16 names and the UTF-8 names
// on disk.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

#include "file_manager.h"

namespace fm {

// Appends the UTF-8 form of n UTF-16 code units to out; false when they hold
// a lone surrogate.
bool Utf16ToUtf8(const UniChar *units, size_t n, std::string *out);

// Fills name with the UTF-16 form of a UTF-8 name. Bytes that are not UTF-8
// become U+FFFD; false when the name needs more than 255 code units.
bool Utf8ToHFSUniStr255(std::string_view utf8, HFSUniStr255 *name);

}  // namespace fm
