// UTF-8 and UTF-16 conversion, strict in both directions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cf {

// Nothing for bytes that are not well-formed UTF-8 (overlong forms, encoded
// surrogates and truncated sequences included).
std::optional<std::u16string> DecodeUTF8(std::string_view bytes);

// Nothing for text holding a lone surrogate.
std::optional<std::string> EncodeUTF8(std::u16string_view text);

}  // namespace cf
