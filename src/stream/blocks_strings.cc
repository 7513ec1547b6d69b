// "ReadBlock", "WriteBlock", "Read" and "Write": runs of bytes between a
// stream's fork and host memoryblocks and strings.

#include "c_format.h"
#include "c_memory.h"
#include "c_string.h"

#include "bridge/exceptions.h"
#include "bridge/glue.h"
#include "stream/ascii_scan.h"
#include "stream/large_file_data.h"
#include "stream/members.h"
#include "stream/read_buffer.h"
#include "stream/transfer.h"
#include "text/string_data.h"

namespace {

// The bytes of one read, in the stream's read buffer, given back on every
// path out of the reading function.
class TemporaryRead {
 public:
  explicit TemporaryRead(LargeFileData *data) : data_(data) {}
  ~TemporaryRead() {
    if (bytes_ != nullptr) ReturnReadBuffer(data_, bytes_);
  }
  TemporaryRead(const TemporaryRead &) = delete;
  TemporaryRead &operator=(const TemporaryRead &) = delete;

  // Reads up to count bytes at the fork's position. False, with nothing to
  // hand out, for a count below 1 or a buffer that cannot be had (lasterror
  // untouched), for a stream without a fork (lasterror -1), and for a read
  // that brought no bytes (lasterror the read's result).
  bool Read(int32_t count) {
    if (count < 1) return false;
    bytes_ = TakeReadBuffer(data_, static_cast<uint32_t>(count));
    if (bytes_ == nullptr) return false;
    data_->lasterror = -1;
    if (data_->forkRef == 0) return false;
    size_ = ReadFork(data_, bytes_, static_cast<uint32_t>(count));
    return size_ > 0;
  }

  const uint8_t *bytes() const { return bytes_; }
  int32_t size() const { return size_; }

 private:
  LargeFileData *data_;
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

void ReleaseBlock(REALmemoryBlock block) { REALUnlockObject(reinterpret_cast<REALobject>(block)); }

// A new memoryblock holding size bytes copied from bytes. Nil when the host
// cannot make it (OutOfMemoryException raised) or cannot give the address of
// its bytes (the block given back, nothing raised).
REALmemoryBlock CopyIntoNewBlock(const void *bytes, int32_t size) {
  REALmemoryBlock block = REALNewMemoryBlockOriginal(size);
  if (block == nullptr) {
    RaiseOutOfMemory(size);
    return nullptr;
  }
  void *into = REALMemoryBlockGetPtr(block);
  if (into == nullptr) {
    ReleaseBlock(block);
    return nullptr;
  }
  memcpy(into, bytes, static_cast<size_t>(size));
  return block;
}

// Counts above this read through the buffer instead of straight into a
// block of the count: the host zero-fills a new block in full however few
// bytes the read brings (a program asking for "the rest" with a huge count),
// while the buffer's pages are touched only where the read writes.
constexpr int32_t kLargestDirectRead = 16 << 20;

// The read goes into the stream's buffer and a memoryblock of the bytes read
// is made from it. When the block of the count was refused just before, a
// full read would need one of that very size, so it is not asked for again;
// nor is a block of 2,147,483,647 bytes ever asked for.
REALmemoryBlock ReadBlockThroughBuffer(LargeFileData *data, int32_t count, bool countRefused) {
  TemporaryRead read(data);
  if (!read.Read(count)) return nullptr;
  if (read.size() > kLargestReadBlock || (countRefused && read.size() == count)) {
    RaiseOutOfMemory(read.size());
    return nullptr;
  }
  return CopyIntoNewBlock(read.bytes(), read.size());
}

// A string read from a fork carries ASCII when every byte is below 0x80, and
// no particular encoding otherwise; its bytes are never converted.
uint32_t EncodingOfBytes(const uint8_t *bytes, int32_t size) {
  return AllBytesBelow0x80(bytes, size) ? kREALTextEncodingASCII : kREALTextEncodingUnknown;
}

}  // namespace

// Up to kLargestDirectRead, the read goes straight into the memoryblock
// handed out: one of count bytes, made first. A short read hands out a block
// of exactly the bytes read, copied from the larger one, which is given back.
// Results, Lasterror, exceptions and the fork's position are those of a read
// into a temporary followed by a block of the bytes read.
REALmemoryBlock LFReadBlock(REALobject instance, int32_t count) {
  if (count < 1) return nullptr;
  LargeFileData *data = StreamData(instance);
  if (count > kLargestDirectRead) return ReadBlockThroughBuffer(data, count, false);
  REALmemoryBlock block = REALNewMemoryBlockOriginal(count);
  if (block == nullptr) return ReadBlockThroughBuffer(data, count, true);

  void *bytes = REALMemoryBlockGetPtr(block);
  if (bytes == nullptr) {
    // A host that cannot give a block's bytes gives nil, once the read has
    // been made; nothing the call took outlives it.
    ReleaseBlock(block);
    TemporaryRead(data).Read(count);
    return nullptr;
  }
  data->lasterror = -1;
  const int32_t size = data->forkRef != 0 ? ReadFork(data, bytes, static_cast<uint32_t>(count)) : 0;
  if (size == count) return block;
  REALmemoryBlock exact = size > 0 ? CopyIntoNewBlock(bytes, size) : nullptr;
  ReleaseBlock(block);
  return exact;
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
  TemporaryRead read(StreamData(instance));
  if (!read.Read(count)) return nullptr;

  uint32_t encoding = EncodingOfBytes(read.bytes(), read.size());
  REALstring string = originalREALBuildString(reinterpret_cast<const char *>(read.bytes()), read.size());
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
