#include "stream/read_buffer.h"

#include "c_memory.h"

namespace {

constexpr uint32_t kPageSize = 4096;
// The largest buffer a stream keeps between calls: reads above it allocate
// and free a buffer of their own.
constexpr uint32_t kLargestKeptBuffer = 16u << 20;

uint8_t *PageAligned(uint32_t size) {
  void *bytes = nullptr;
  return posix_memalign(&bytes, kPageSize, size) == 0 ? static_cast<uint8_t *>(bytes) : nullptr;
}

}  // namespace

uint8_t *TakeReadBuffer(LargeFileData *data, uint32_t count) {
  if (data->readBufferInUse || count > kLargestKeptBuffer) return PageAligned(count);
  if (data->readBufferSize < count) {
    const uint32_t size = (count + kPageSize - 1) & ~(kPageSize - 1);
    uint8_t *larger = PageAligned(size);
    if (larger == nullptr) return nullptr;
    free(data->readBuffer);
    data->readBuffer = larger;
    data->readBufferSize = size;
  }
  data->readBufferInUse = true;
  return data->readBuffer;
}

void ReturnReadBuffer(LargeFileData *data, uint8_t *buffer) {
  if (buffer == data->readBuffer) {
    data->readBufferInUse = false;
  } else {
    free(buffer);
  }
}

void ReleaseReadBuffer(LargeFileData *data) {
  // A buffer in use stays with its read, which frees it as no longer the
  // stream's when it returns it.
  if (!data->readBufferInUse) free(data->readBuffer);
  data->readBuffer = nullptr;
  data->readBufferSize = 0;
  data->readBufferInUse = false;
}
