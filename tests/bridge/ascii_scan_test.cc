// The ASCII scan that picks a read string's encoding: the same answer as a
// byte-by-byte look for every length, start alignment and place of the first
// high byte, never looking outside the bytes it is given.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "stream/ascii_scan.h"

namespace {

// Lengths around every step the scan takes (16 and 256 bytes), and a few
// larger ones; each is tried at every start offset within 16 bytes.
std::vector<int32_t> Lengths() {
  std::vector<int32_t> lengths;
  for (int32_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (int32_t n : {511, 512, 513, 1000, 4095, 4096, 4097, 65536 + 13}) lengths.push_back(n);
  return lengths;
}

// The places where a high byte is put: every place in short runs, the ends
// and the middle of long ones; -1 for none.
std::vector<int32_t> Places(int32_t length) {
  std::vector<int32_t> places = {-1};
  if (length <= 300) {
    for (int32_t i = 0; i < length; ++i) places.push_back(i);
  } else {
    for (int32_t i : {0, 1, 15, 16, 255, 256, length / 2, length - 257, length - 17, length - 16, length - 1})
      places.push_back(i);
  }
  return places;
}

TEST(AsciiScan, EveryLengthAlignmentAndPlaceOfTheFirstHighByte) {
  constexpr int32_t kGuard = 64;
  for (int32_t length : Lengths()) {
    // 0x7F everywhere inside, the largest ASCII byte; high bytes just outside,
    // where a scan that reads too far would find them.
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + 16 + 2 * kGuard, 0xFF);
    for (int32_t offset = 0; offset < 16; ++offset) {
      uint8_t *bytes = buffer.data() + kGuard + offset;
      for (int32_t place : Places(length)) {
        for (uint8_t high : {uint8_t{0x80}, uint8_t{0xFF}}) {
          std::fill(buffer.begin(), buffer.end(), 0xFF);
          std::fill(bytes, bytes + length, 0x7F);
          if (place >= 0) bytes[place] = high;
          ASSERT_EQ(AllBytesBelow0x80(bytes, length), place < 0)
              << "length " << length << ", offset " << offset << ", high byte 0x" << std::hex << int{high} << std::dec
              << " at " << place;
          if (place < 0) break;
        }
      }
    }
  }
}

TEST(AsciiScan, MixedLowBytesAndLaterHighBytes) {
  // Every low value in each lane of a step, then high bytes after the first:
  // the answer depends on the first alone.
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 128);
  EXPECT_TRUE(AllBytesBelow0x80(bytes.data(), static_cast<int32_t>(bytes.size())));
  bytes[200] = 0xC3;
  bytes[201] = 0xA9;
  EXPECT_FALSE(AllBytesBelow0x80(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_TRUE(AllBytesBelow0x80(bytes.data(), 200)) << "the high bytes lie beyond the size";
  EXPECT_TRUE(AllBytesBelow0x80(bytes.data() + 200, -3)) << "no bytes at all";
}

}  // namespace
