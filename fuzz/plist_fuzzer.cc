// The property-list reader on arbitrary text: the input's first line is the
// key to look up, the rest the property list. A value it finds is no longer
// than the text it came from (entities only shrink).
#include <stdint.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <string_view>

#include "plist.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  size_t newline = input.find('\n');
  std::string_view key = input.substr(0, newline);
  std::string_view xml = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  std::optional<std::string> value = hostemu::detail::PlistString(xml, key);
  if (value) Require(value->size() <= xml.size());
  return 0;
}
