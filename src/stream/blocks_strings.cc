// "ReadBlock", "WriteBlock", "Read" and "Write": runs of bytes between a
// stream's fork and host memoryblocks and strings.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bridge/exceptions.h"
#include "bridge/glue.h"
#include "stream/ascii_scan.h"
#include "stream/large_file_data.h"
#include "stream/members.h"
#include "stream/transfer.h"
#include "text/string_data.h"

namespace {

// The bytes of one read, in a zero-filled temporary block of exactly the
// count asked for, released on every path out of the reading function.
class TemporaryRead {
 public:
  TemporaryRead() = default;
  ~TemporaryRead() { free(bytes_); }
  TemporaryRead(const TemporaryRead &) = delete;
  TemporaryRead &operator=(const TemporaryRead &) = delete;

  // Reads up to count bytes at the fork's position. False, with nothing to
  // hand out, for a count below 1 or a block that cannot be had (lasterror
  // untouched), for a stream without a fork (lasterror -1), and for a read
  // that brought no bytes (lasterror the read's result).
  bool Read(LargeFileData *data, int32_t count) {
    if (count < 1) return false;
    bytes_ = static_cast<uint8_t *>(calloc(static_cast<size_t>(count), 1));
    if (bytes_ == nullptr) return false;
    data->lasterror = -1;
    if (data->forkRef == 0) return false;
    size_ = ReadFork(data, bytes_, static_cast<uint32_t>(count));
    return size_ > 0;
  }

  const uint8_t *bytes() const { return bytes_; }
  int32_t size() const { return size_; }

 private:
  uint8_t *bytes_ = nullptr;
  int32_t size_ = 0;
};

// The largest memoryblock a read may produce: one less than the largest
// count a host program can pass.
constexpr int32_t kLargestReadBlock = 0x7FFFFFFE;

void RaiseOutOfMemory(int32_t size) {
  char message[200] = {};
  snprintf(message, sizeof message, "Failed to allocate a memoryblock with %lld bytes in size.",
           static_cast<long long>(size));
  RaiseException("OutOfMemoryException", message, 0);
}

// A string read from a fork carries ASCII when every byte is below 0x80, and
// no particular encoding otherwise; its bytes are never converted.
uint32_t EncodingOfBytes(const uint8_t *bytes, int32_t size) {
  return AllBytesBelow0x80(bytes, size) ? kREALTextEncodingASCII : kREALTextEncodingUnknown;
}

}  // namespace

REALmemoryBlock LFReadBlock(REALobject instance, int32_t count) {
  TemporaryRead read;
  if (!read.Read(StreamData(instance), count)) return nullptr;

  REALmemoryBlock block = nullptr;
  if (read.size() <= kLargestReadBlock) block = REALNewMemoryBlockOriginal(read.size());
  if (block == nullptr) {
    RaiseOutOfMemory(read.size());
    return nullptr;
  }
  // A block whose bytes cannot be reached is given back: nothing the call
  // took outlives it.
  void *bytes = REALMemoryBlockGetPtr(block);
  if (bytes == nullptr) {
    REALUnlockObject(reinterpret_cast<REALobject>(block));
    return nullptr;
  }
  memcpy(bytes, read.bytes(), static_cast<size_t>(read.size()));
  return block;
}

void LFWriteBlock(REALobject instance, REALmemoryBlock data, int32_t count) {
  const void *bytes = data != nullptr ? REALMemoryBlockGetPtr(data) : nullptr;
  if (bytes == nullptr) {
    RaiseException("NilObjectException", "data memoryblock is nil", 0);
    return;
  }
  LargeFileData *stream = StreamData(instance);
  stream->lasterror = -1;
  if (count < 1) {
    stream->lasterror = 0;  // an empty write succeeds
    return;
  }
  // Never read past the block: a count beyond its size is refused. Only a
  // host that cannot tell the size has the count taken on trust.
  int32_t size = 0;
  if (REALMemoryBlockGetSize(data, &size) && count > size) return;
  if (stream->forkRef == 0) return;
  WriteFork(stream, bytes, static_cast<uint32_t>(count));
}

REALstring LFReadString(REALobject instance, int32_t count) {
  TemporaryRead read;
  if (!read.Read(StreamData(instance), count)) return nullptr;

  uint32_t encoding = EncodingOfBytes(read.bytes(), read.size());
  REALstring string =
      originalREALBuildString(reinterpret_cast<const char *>(read.bytes()), read.size());
  if (string == nullptr) return nullptr;
  REALSetStringEncoding(string, encoding);
  return string;
}

void LFWriteString(REALobject instance, REALstring data) {
  rbData holder(data);
  LargeFileData *stream = StreamData(instance);
  stream->lasterror = -1;
  if (holder.length <= 0 || holder.data == nullptr) {
    stream->lasterror = 0;  // an empty or nil string writes nothing, successfully
    return;
  }
  if (stream->forkRef == 0) return;
  WriteFork(stream, holder.data, static_cast<uint32_t>(holder.length));
}
