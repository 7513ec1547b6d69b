/*
 * Reads and rewrites strings character by character, where the encoding decides what a character
 * is. The UTF-8 paths step by SequenceLength, which gives at least 1, so the loops advance through
 * malformed text as well. ChangeCase takes a character apart with FirstCharacterCode and puts it
 * back with EncodeCharacter.
 */
#include "text.h"

#include <unicode/uchar.h>

#include <cctype>

namespace hostrun {
namespace {

// The length of the well-formed UTF-8 sequence at bytes[i], or 1 for a byte
// that starts none.
size_t SequenceLength(const std::string &bytes, size_t i) {
  unsigned char lead = static_cast<unsigned char>(bytes[i]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // A sequence cut short by the end of the string counts as a single byte, which also keeps the
  // loop below within bounds.
  if (length <= 1 || i + length > bytes.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

std::vector<size_t> CharacterStarts(const Value &s) {
  std::vector<size_t> starts;
  bool utf8 = s.encoding == kREALTextEncodingUTF8;
  for (size_t i = 0; i < s.bytes.size(); i += utf8 ? SequenceLength(s.bytes, i) : 1) starts.push_back(i);
  // With the end as an entry, character k spans starts[k] to starts[k + 1]. A two-byte letter
  // followed by "a" gives 0, 2, 3; the empty string gives just 0.
  starts.push_back(s.bytes.size());
  return starts;
}

int32_t FirstCharacterCode(const Value &s) {
  if (s.bytes.empty()) return 0;
  unsigned char lead = static_cast<unsigned char>(s.bytes[0]);
  size_t length = s.encoding == kREALTextEncodingUTF8 ? SequenceLength(s.bytes, 0) : 1;
  if (length == 1) return lead;
  // The shift leaves the lead byte's payload bits: for length 2 the mask is 0x1F. The bytes C3 A9
  // give 3, then (3 << 6) | 0x29, which is 0xE9.
  int32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(s.bytes[k]) & 0x3F);
  return code;
}

std::string EncodeCharacter(int64_t code) {
  std::string out;
  // Surrogates are halves of UTF-16 pairs, not characters. The range is tested before the cast to
  // 32 bits, which would otherwise turn 0x100000041 into "A".
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return out;
  auto c = static_cast<uint32_t>(code);
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // The lead byte takes the top four bits and the others six apiece: 0x20AC becomes E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

uint32_t JoinedEncoding(uint32_t left, uint32_t right) {
  if (left == right) return left;
  if (left == kREALTextEncodingASCII) return right;
  if (right == kREALTextEncodingASCII) return left;
  return kREALTextEncodingUnknown;
}

Value ChangeCase(const Value &s, bool upper) {
  std::string out;
  const bool utf8 = s.encoding == kREALTextEncodingUTF8;
  for (size_t i = 0; i < s.bytes.size();) {
    size_t length = utf8 ? SequenceLength(s.bytes, i) : 1;
    auto lead = static_cast<unsigned char>(s.bytes[i]);
    if (length == 1) {
      // A lone byte from 0x80 up is kept as it is, be it another encoding's letter or malformed
      // UTF-8.
      out.push_back(static_cast<char>(lead < 0x80 ? (upper ? std::toupper(lead) : std::tolower(lead)) : lead));
    } else {
      Value one = Value::Text(s.bytes.substr(i, length));
      int32_t code = FirstCharacterCode(one);
      // The length in bytes can change: U+023A takes two bytes, its small letter U+2C65 three. The
      // output is therefore built anew, not changed in place.
      out += EncodeCharacter(upper ? u_toupper(code) : u_tolower(code));
    }
    i += length;
  }
  return Value::Text(std::move(out), s.encoding);
}

int CompareText(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // tolower needs a value in the range of unsigned char; a plain char may be negative here.
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // One string begins with the other, and the shorter sorts first: "ab" before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace hostrun
