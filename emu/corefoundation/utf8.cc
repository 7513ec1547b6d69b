// The conversions go through ICU, which refuses ill-formed input outright
// rather than substituting for it.
#include "utf8.h"

#include <unicode/ustring.h>

#include <limits>

namespace cf {

std::optional<std::u16string> DecodeUTF8(std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  // UTF-16 never needs more code units than UTF-8 has bytes.
  std::u16string text(bytes.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8(text.data(), static_cast<int32_t>(text.size()), &length, bytes.data(),
                static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  text.resize(static_cast<size_t>(length));
  return text;
}

std::optional<std::string> EncodeUTF8(std::u16string_view text) {
  // A UTF-16 code unit takes at most three bytes of UTF-8.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 3)) {
    return std::nullopt;
  }
  std::string bytes(text.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), &length, text.data(), static_cast<int32_t>(text.size()),
              &status);
  if (U_FAILURE(status)) return std::nullopt;
  bytes.resize(static_cast<size_t>(length));
  return bytes;
}

}  // namespace cf
