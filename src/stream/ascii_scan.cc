#include "stream/ascii_scan.h"

#include "c_string.h"

namespace {

// Sixteen bytes as four 32-bit lanes: one SSE2 register (the build enables
// SSE2 for this file on 32-bit x86, which every Intel Mac has).
typedef uint32_t Lanes __attribute__((vector_size(16)));

constexpr uint32_t kHighBits = 0x80808080u;

inline Lanes Load(const uint8_t *at) {
  Lanes lanes;
  memcpy(&lanes, at, sizeof lanes);  // an unaligned load, not a call
  return lanes;
}

inline bool AnyHighBit(Lanes lanes) {
  const uint32_t folded = lanes[0] | lanes[1] | lanes[2] | lanes[3];
  return (folded & kHighBits) != 0;
}

}  // namespace

bool AllBytesBelow0x80(const uint8_t *bytes, int32_t size) {
  if (size <= 0) return true;
  const uint8_t *at = bytes;
  const uint8_t *end = bytes + size;
  // Sixteen loads folded into one test: the loop runs at the speed of the
  // cache the bytes are in (tens of gigabytes a second), and stops within
  // 256 bytes of the first high one.
  while (end - at >= 256) {
    const Lanes a = Load(at) | Load(at + 16) | Load(at + 32) | Load(at + 48);
    const Lanes b = Load(at + 64) | Load(at + 80) | Load(at + 96) | Load(at + 112);
    const Lanes c = Load(at + 128) | Load(at + 144) | Load(at + 160) | Load(at + 176);
    const Lanes d = Load(at + 192) | Load(at + 208) | Load(at + 224) | Load(at + 240);
    if (AnyHighBit((a | b) | (c | d))) return false;
    at += 256;
  }
  while (end - at >= 16) {
    if (AnyHighBit(Load(at))) return false;
    at += 16;
  }
  uint8_t folded = 0;
  while (at < end) folded |= *at++;
  return (folded & 0x80) == 0;
}
