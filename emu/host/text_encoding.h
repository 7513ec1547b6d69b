// Conversion of string bytes between the host's text encodings, through ICU.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostemu::detail {

// Whether the host can convert to and from an encoding: Mac Roman, ASCII,
// UTF-8. (0xFFFF, no particular encoding, is not converted at all.)
bool ConvertibleEncoding(uint32_t encoding);

// Whether bytes in `from` are already bytes in `to`: the same encoding, or
// either of them no particular encoding.
bool SameBytes(uint32_t from, uint32_t to);

// The bytes in the encoding `to`. Bytes of no particular encoding, a request
// for no particular encoding and a request for the same encoding keep the
// bytes as they are (SameBytes). Nullopt when the bytes are not valid in `from`, a
// character has no form in `to`, or either encoding is unknown.
std::optional<std::string> Transcode(std::string_view bytes, uint32_t from, uint32_t to);

}  // namespace hostemu::detail
