/*
 * Lays up to four Mac Roman bytes over a word of four spaces, first byte highest, so "ab" gives
 * 0x61622020.
 */
#include "text/ostype.h"

#include "text/text.h"

uint32_t REALstringToOSType(REALstring string) {
  rbText text(string);
  if (text.length(rbText::kMacRoman) < 0) text.ConvertMacRoman();
  const uint8_t *characters = text.view(rbText::kMacRoman);
  int32_t length = text.length(rbText::kMacRoman);

  uint32_t code = 0x20202020;  // four spaces
  for (int32_t i = 0; i < length && i < 4; ++i) {
    int shift = 24 - 8 * i;
    // The space is cleared first, since OR-ing 'A' (0x41) onto 0x20 would give 0x61, an 'a'.
    code = (code & ~(uint32_t{0xFF} << shift)) | (uint32_t{characters[i]} << shift);
  }
  return code;
}
