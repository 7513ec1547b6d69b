// Asynchronous transfers: completion through ioResult, ordering, closing
// while requests are in flight, and calls from many threads.
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fm_fixture.h"

namespace fmtest {
namespace {

using namespace std::chrono_literals;

// Drives the asynchronous fork calls and watches each request through the ioResult field of its
// parameter block, which is positive while the request is pending. ResultOf reads that field
// atomically, since it can change while the test is looking, and the acquire order makes the
// transferred data and actualCount visible once the final result is seen. FMTestHoldAsync keeps
// submitted requests from being performed, so a test can look at the pending state before letting
// them go. A block and its buffer must stay in place until the request has completed.
OSErr ResultOf(const FSForkIOParam &pb) {
  return std::atomic_ref<OSErr>(const_cast<OSErr &>(pb.ioResult)).load(std::memory_order_acquire);
}

// Polls until the result is no longer positive. Both noErr, which is zero, and the negative error
// codes end the wait. The block must already have been submitted.
OSErr WaitFor(const FSForkIOParam &pb) {
  OSErr result;
  while ((result = ResultOf(pb)) > 0) std::this_thread::yield();
  return result;
}

FSForkIOParam Request(FSIORefNum fork, void *buffer, UInt32 count) {
  FSForkIOParam pb;
  // Zeroing leaves no completion routine and a zero offset. Tests that need a routine or a fixed
  // position set those fields on the returned block before submitting it.
  memset(&pb, 0, sizeof(pb));
  pb.forkRefNum = fork;
  pb.buffer = static_cast<Ptr>(buffer);
  pb.requestCount = count;
  return pb;
}

class AsyncTest : public FileManagerTest {};

TEST_F(AsyncTest, HeldRequestStaysPendingUntilReleased) {
  FSIORefNum fork = Open(MakeFile("file", "0123456789"), false, fsRdPerm);
  char buffer[4] = {};
  FSForkIOParam pb = Request(fork, buffer, 4);
  FMTestHoldAsync(true);
  PBReadForkAsync(&pb);
  EXPECT_GT(ResultOf(pb), 0);
  EXPECT_EQ(FMTestPendingAsync(), 1);
  // Gives the request time to run if the hold were not working; without the pause the next check
  // could pass by mere timing.
  std::this_thread::sleep_for(20ms);
  EXPECT_GT(ResultOf(pb), 0) << "held means not performed";
  FMTestHoldAsync(false);
  EXPECT_EQ(WaitFor(pb), noErr);
  EXPECT_EQ(pb.actualCount, 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(FMTestPendingAsync(), 0);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(AsyncTest, RequestsTakeEffectInSubmissionOrder) {
  FSIORefNum fork = Open(MakeFile("file"), false, fsRdWrPerm);
  std::vector<std::string> chunks;
  for (int i = 0; i < 50; ++i) chunks.push_back(std::string(100 + i, static_cast<char>('A' + i % 26)));
  std::vector<FSForkIOParam> blocks;
  // Pending requests keep pointers to these blocks, so the vector must not reallocate while it is
  // being filled.
  blocks.reserve(chunks.size());
  FMTestHoldAsync(true);
  // The chunks differ in length, from 100 to 149 bytes, and neighbours differ in letter, so a
  // swapped or lost write changes the file's contents.
  for (std::string &chunk : chunks) {
    blocks.push_back(Request(fork, chunk.data(), static_cast<UInt32>(chunk.size())));
    PBWriteForkAsync(&blocks.back());
  }
  EXPECT_EQ(FMTestPendingAsync(), 50);
  FMTestHoldAsync(false);
  std::string expected;
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(WaitFor(blocks[i]), noErr);
    EXPECT_EQ(blocks[i].actualCount, chunks[i].size());
    expected += chunks[i];
  }
  EXPECT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(ReadFile(Path("file")), expected);
}

TEST_F(AsyncTest, SynchronousCallWaitsBehindEarlierRequestsOnItsFork) {
  FSRef ref = MakeFile("file");
  FSIORefNum writer = Open(ref, true, fsRdWrPerm);
  FSIORefNum reader = Open(ref, true, fsRdPerm);
  FSIORefNum other = Open(MakeFile("other", "xyz"), false, fsRdPerm);
  std::string bytes = "written asynchronously";
  FSForkIOParam pb = Request(writer, bytes.data(), static_cast<UInt32>(bytes.size()));
  FMTestHoldAsync(true);
  PBWriteForkAsync(&pb);
  // Another fork does not wait, and leaves the request held.
  std::string got;
  EXPECT_EQ(Read(other, 3, &got), noErr);
  EXPECT_GT(ResultOf(pb), 0);
  // The same fork, through another path: the write comes first.
  SInt64 size = 0;
  // The hold is still on, yet this call must see the write finished. A synchronous call performs
  // the earlier requests on its own fork first, even those submitted through another reference
  // number.
  EXPECT_EQ(FSGetForkSize(reader, &size), noErr);
  EXPECT_EQ(size, static_cast<SInt64>(bytes.size()));
  EXPECT_EQ(ResultOf(pb), noErr);
  // Asking for 100 bytes of a 22-byte file returns the 22 that exist, together with eofErr.
  EXPECT_EQ(Read(reader, 100, &got), eofErr);
  EXPECT_EQ(got, bytes);
  for (FSIORefNum fork : {writer, reader, other}) EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(AsyncTest, CloseWaitsForRequestsInFlight) {
  FSIORefNum fork = Open(MakeFile("file"), false, fsRdWrPerm);
  // At 32 MiB the write is likely to be still under way when the close is called.
  std::string big(32 << 20, 'b');
  FSForkIOParam pb = Request(fork, big.data(), static_cast<UInt32>(big.size()));
  PBWriteForkAsync(&pb);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // Complete by the time the close returns, with every byte written.
  EXPECT_EQ(ResultOf(pb), noErr);
  EXPECT_EQ(pb.actualCount, big.size());
  EXPECT_EQ(FMTestPendingAsync(), 0);
  EXPECT_EQ(ReadFile(Path("file")).size(), big.size());

  // Held requests are released by the close that needs them done.
  fork = Open(Ref(Path("file")), false, fsRdPerm);
  char buffer[8];
  FSForkIOParam held = Request(fork, buffer, 8);
  FMTestHoldAsync(true);
  PBReadForkAsync(&held);
  // The hold is never lifted by the test, so the close has to let the read through itself or it
  // would wait forever.
  EXPECT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(ResultOf(held), noErr);
  EXPECT_EQ(std::string(buffer, 8), "bbbbbbbb");
}

TEST_F(AsyncTest, ResultsAndErrorsArriveThroughIoResult) {
  FSRef ref = MakeFile("file", "abc");
  FSIORefNum readOnly = Open(ref, false, fsRdPerm);
  char buffer[8];
  struct Case {
    const char *what;
    FSIORefNum fork;
    bool write;
    OSErr result;
    UInt32 actual;
  } cases[] = {
      {"read to the end", readOnly, false, eofErr, 3},
      {"write on a read-only path", readOnly, true, wrPermErr, 0},
      {"unknown reference number", 999, false, rfNumErr, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FSForkIOParam pb = Request(c.fork, buffer, 8);
    // A value that no case expects, so a count of 0 afterwards proves that the request wrote the
    // field even when it failed.
    pb.actualCount = 77;
    c.write ? PBWriteForkAsync(&pb) : PBReadForkAsync(&pb);
    EXPECT_EQ(WaitFor(pb), c.result);
    EXPECT_EQ(pb.actualCount, c.actual);
  }
  EXPECT_EQ(FSCloseFork(readOnly), noErr);
}

// Only the first of the two writes is made to fail. It must leave the position at 0, so the second
// puts "zz" over "ab" and the file reads "zzc".
TEST_F(AsyncTest, InjectedFaultCompletesTheRequestInItsTurn) {
  FSIORefNum fork = Open(MakeFile("file", "abc"), false, fsRdWrPerm);
  ASSERT_EQ(FMTestFailCalls("PBWriteForkAsync", 0, 1, ioErr), noErr);
  std::string bytes = "zz";
  FSForkIOParam failing = Request(fork, bytes.data(), 2);
  FSForkIOParam next = Request(fork, bytes.data(), 2);
  PBWriteForkAsync(&failing);
  PBWriteForkAsync(&next);
  EXPECT_EQ(WaitFor(failing), ioErr);
  EXPECT_EQ(failing.actualCount, 0u);
  EXPECT_EQ(WaitFor(next), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(ReadFile(Path("file")), "zzc") << "the failed request wrote nothing and left the mark";
}

// Atomic because the routine may run on a different thread from the one that waits. A plain
// function has no captured state, so the block's address is passed out through this variable.
std::atomic<FSForkIOParam *> completed{nullptr};
void OnCompletion(FSForkIOParam *pb) { completed.store(pb); }

TEST_F(AsyncTest, CompletionRoutineRunsWithTheBlock) {
  FSIORefNum fork = Open(MakeFile("file", "abc"), false, fsRdPerm);
  char buffer[3];
  FSForkIOParam pb = Request(fork, buffer, 3);
  pb.ioCompletion = OnCompletion;
  PBReadForkAsync(&pb);
  while (completed.load() == nullptr) std::this_thread::yield();
  EXPECT_EQ(completed.load(), &pb);
  EXPECT_EQ(ResultOf(pb), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(AsyncTest, ManyThreadsShareForksSafely) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  constexpr UInt32 kSlot = 64;
  FSRef shared = MakeFile("shared");
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is shared by
    // reference, which holds because the threads are joined before those locals go away.
    threads.emplace_back([&, t] {
      HFSUniStr255 name;
      FSGetResourceForkName(&name);
      FSIORefNum fork = 0;
      // Even threads pass a name length of 0 and open the data fork, while odd ones open the
      // resource fork of the same file.
      if (FSOpenFork(&shared, t % 2 ? name.length : 0, name.unicode, fsRdWrPerm, &fork) != noErr) {
        ++failures;
        return;
      }
      std::string mine(kSlot, static_cast<char>('a' + t));
      std::string back(kSlot, '\0');
      for (int round = 0; round < kRounds; ++round) {
        // Each thread owns one slot of the fork; sync and async alternate.
        FSForkIOParam pb = Request(fork, mine.data(), kSlot);
        pb.positionMode = fsFromStart;
        // t / 2 numbers the slots within one fork: threads 0, 2, 4 and 6 write at offsets 0, 64,
        // 128 and 192, and the odd threads do the same in the other fork.
        pb.positionOffset = SInt64{kSlot} * (t / 2);
        OSErr err;
        if (round % 2) {
          PBWriteForkAsync(&pb);
          err = WaitFor(pb);
        } else {
          err = PBWriteForkSync(&pb);
        }
        FSForkIOParam rb = Request(fork, back.data(), kSlot);
        rb.positionMode = fsFromStart;
        rb.positionOffset = pb.positionOffset;
        // No other thread writes this slot, so what is read back must be this thread's own letter,
        // however the calls interleave.
        if (err != noErr || PBReadForkSync(&rb) != noErr || back != mine) ++failures;
        SInt64 size;
        if (FSGetForkSize(fork, &size) != noErr) ++failures;
      }
      if (FSCloseFork(fork) != noErr) ++failures;
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Only the four even threads write to the data fork, so its size is 64 * 8 / 2 = 256 bytes.
  EXPECT_EQ(ReadFile(Path("shared")).size(), size_t{kSlot} * kThreads / 2);
}

}  // namespace
}  // namespace fmtest
