#include "stream/transfer.h"

#include "bridge/glue.h"
#include "file_manager.h"

namespace {

enum class Direction { kRead, kWrite };

// The result of an asynchronous request: its ioResult, polled while it is
// positive (pending). The File Manager's worker stores actualCount and then
// ioResult with release order; the acquire load here makes both visible.
OSErr AwaitRequest(FSForkIOParam *request) {
  OSErr result;
  while ((result = __atomic_load_n(&request->ioResult, __ATOMIC_ACQUIRE)) > 0) {
    // The host may run other work here, including calls into this plugin on
    // this stream or another; the request stays in this frame until done.
    REALYieldToRB();
  }
  return result;
}

int32_t Transfer(LargeFileData *data, Direction direction, void *buffer, uint32_t count) {
  FSForkIOParam request{};
  request.forkRefNum = data->forkRef;
  request.buffer = static_cast<Ptr>(buffer);
  request.requestCount = count;
  request.positionMode = fsAtMark;
  request.positionOffset = 0;

  OSErr result;
  if (data->yield) {
    if (direction == Direction::kRead) {
      PBReadForkAsync(&request);
    } else {
      PBWriteForkAsync(&request);
    }
    result = AwaitRequest(&request);
  } else {
    result = direction == Direction::kRead ? PBReadForkSync(&request) : PBWriteForkSync(&request);
  }
  data->lasterror = result;
  return static_cast<int32_t>(request.actualCount);
}

}  // namespace

int32_t ReadFork(LargeFileData *data, void *buffer, uint32_t count) {
  return Transfer(data, Direction::kRead, buffer, count);
}

void WriteFork(LargeFileData *data, const void *buffer, uint32_t count) {
  // The File Manager only reads from the buffer of a write request.
  Transfer(data, Direction::kWrite, const_cast<void *>(buffer), count);
}
