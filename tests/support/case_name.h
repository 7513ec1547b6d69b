// Readable names for parameterised cases that have no name of their own.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace lbs_testing {

// The case's index (which keeps names unique), then the letters and digits
// of `text`, each run of anything else one underscore, up to 40 characters:
// "3_Open_x_as_Integer".
inline std::string NameFromText(size_t index, std::string_view text) {
  constexpr size_t kLongest = 40;
  std::string name = std::to_string(index);
  bool gap = true;
  for (char c : text) {
    if (name.size() >= kLongest) break;
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum) {
      if (gap) name += '_';
      name += c;
    }
    gap = !alnum;
  }
  return name;
}

}  // namespace lbs_testing
