#include "async.h"

#include <thread>

#include "open_forks.h"
#include "transfer.h"

namespace fm {
namespace {

[[noreturn]] void WorkerLoop() {
  OpenForks &forks = OpenForks::Get();
  for (;;) {
    FSForkIOParam *pb = forks.Next();
    uint32_t actual = 0;
    OSErr result = OpenForks::InjectedOf(*pb);
    if (result == noErr) {
      AccessPath &path = OpenForks::PathOf(*pb);
      std::lock_guard<std::mutex> io(path.fork->io);
      result = Transfer(path, OpenForks::IsWrite(*pb), *pb, &actual);
    }
    // Read before completion hands the block back to its owner, who may
    // reuse it at once; with a completion routine the owner keeps it until
    // the routine has run.
    IOCompletionUPP completion = pb->ioCompletion;
    forks.Complete(pb, result, actual);
    if (completion != nullptr) completion(pb);
  }
}

}  // namespace

// The worker runs for the rest of the process; it holds nothing that needs
// tearing down at exit.
void StartWorker() { std::thread(WorkerLoop).detach(); }

}  // namespace fm
