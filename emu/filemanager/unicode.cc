/*
 * Converts names between UTF-16 and UTF-8 one code point at a time. The two directions treat bad
 * input differently: Utf16ToUtf8 fails on a lone surrogate, while Utf8ToHFSUniStr255 substitutes
 * U+FFFD and fails only when the name is too long. A name that went through substitution therefore
 * does not convert back to its original bytes.
 */
#include "unicode.h"

#include <stdint.h>

namespace fm {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Expects a code point that is no surrogate and at most 0x10FFFF, which Utf16ToUtf8 ensures before
// calling.
void AppendUtf8(uint32_t cp, std::string *out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one code point from s at *i, moving *i past it; malformed or
// overlong sequences and encoded surrogates give U+FFFD for their first byte.
uint32_t DecodeUtf8(std::string_view s, size_t *i) {
  auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t b0 = byte(*i);
  if (b0 < 0x80) {
    ++*i;
    return b0;
  }
  size_t len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  // The length is tested before the continuation bytes are read, so a sequence cut off at the end
  // of s is never read past it.
  if (len == 0 || *i + len > s.size()) {
    ++*i;
    return kReplacement;
  }
  uint32_t cp = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < len; ++k) {
    uint8_t b = byte(*i + k);
    if ((b & 0xC0) != 0x80) {
      // Only the first byte is skipped, since the byte that broke the sequence may begin a valid
      // character.
      ++*i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // The bytes E0 80 AF would give 0x2F, below the three-byte minimum 0x800, so they are refused as
  // overlong; the two bytes left over then yield U+FFFD each.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++*i;
    return kReplacement;
  }
  *i += len;
  return cp;
}

}  // namespace

bool Utf16ToUtf8(const UniChar *units, size_t n, std::string *out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = units[i];
    if (IsHighSurrogate(u)) {
      // On failure out keeps what was appended for the units before this one.
      if (i + 1 >= n || !IsLowSurrogate(units[i + 1])) return false;
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
      ++i;
    } else if (IsLowSurrogate(u)) {
      return false;
    }
    AppendUtf8(u, out);
  }
  return true;
}

bool Utf8ToHFSUniStr255(std::string_view utf8, HFSUniStr255 *name) {
  size_t n = 0;
  constexpr size_t kCapacity = sizeof(name->unicode) / sizeof(name->unicode[0]);
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = DecodeUtf8(utf8, &i);
    size_t need = cp >= 0x10000 ? 2 : 1;
    // A surrogate pair is never split: with 254 units used, a code point needing two is refused.
    // On this return the length is not set, so name must not be used.
    if (n + need > kCapacity) return false;
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits give D83D and its low ten give DE00.
      name->unicode[n++] = static_cast<UniChar>(0xD800 + ((cp - 0x10000) >> 10));
      name->unicode[n++] = static_cast<UniChar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      name->unicode[n++] = static_cast<UniChar>(cp);
    }
  }
  name->length = static_cast<UInt16>(n);
  return true;
}

}  // namespace fm
