#include "async.h"

#include <thread>

#include "open_forks.h"
#include "transfer.h"

namespace fm {
namespace {

[[noreturn]] void WorkerLoop() {
  OpenForks& forks = OpenForks::Get();
  for (;;) {
    AsyncRequest request = forks.Next();
    uint32_t actual = 0;
    OSErr result = request.injected;
    if (result == noErr) result = Transfer(*request.path, request.write, *request.pb, &actual);
    // Read before completion hands the block back to its owner, who may
    // reuse it at once; with a completion routine the owner keeps it until
    // the routine has run.
    IOCompletionUPP completion = request.pb->ioCompletion;
    FSForkIOParam* pb = request.pb;
    forks.Complete(request, result, actual);
    request.path.reset();
    if (completion != nullptr) completion(pb);
  }
}

}  // namespace

// The worker runs for the rest of the process; it holds nothing that needs
// tearing down at exit.
void StartWorker() { std::thread(WorkerLoop).detach(); }

}  // namespace fm
