// "ReadByte", "ReadShort", "ReadLong" and their writing counterparts: one
// integer of 1, 2 or 4 bytes at the fork's position, the 2- and 4-byte ones
// in the stream's byte order.

#include "stream/large_file_data.h"
#include "stream/members.h"
#include "stream/transfer.h"

namespace {

// The byte order is about the bytes in the fork, whatever the machine's own:
// littleEndian puts the least significant byte first.
int ShiftOfByte(const LargeFileData *data, int index, int width) {
  return 8 * (data->littleEndian ? index : width - 1 - index);
}

int32_t ReadInteger(REALobject instance, int width) {
  LargeFileData *data = StreamData(instance);
  data->lasterror = -1;
  if (data->forkRef == 0) return 0;
  uint8_t bytes[4] = {};
  if (ReadFork(data, bytes, static_cast<uint32_t>(width)) < width) return 0;

  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    value |= static_cast<uint32_t>(bytes[i]) << ShiftOfByte(data, i, width);
  }
  // A short is sign-extended; a byte is not (0 to 255).
  return width == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
}

void WriteInteger(REALobject instance, int width, int32_t value) {
  LargeFileData *data = StreamData(instance);
  // Bits above the width are dropped without a range test.
  uint8_t bytes[4] = {};
  for (int i = 0; i < width; ++i) {
    bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> ShiftOfByte(data, i, width));
  }
  data->lasterror = -1;
  if (data->forkRef == 0) return;
  WriteFork(data, bytes, static_cast<uint32_t>(width));
}

}  // namespace

int32_t LFReadByte(REALobject instance) { return ReadInteger(instance, 1); }
void LFWriteByte(REALobject instance, int32_t data) { WriteInteger(instance, 1, data); }
int32_t LFReadShort(REALobject instance) { return ReadInteger(instance, 2); }
void LFWriteShort(REALobject instance, int32_t data) { WriteInteger(instance, 2, data); }
int32_t LFReadLong(REALobject instance) { return ReadInteger(instance, 4); }
void LFWriteLong(REALobject instance, int32_t data) { WriteInteger(instance, 4, data); }
