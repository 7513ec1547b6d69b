/*
 * Builds the benchmark variants that do their work through File Manager calls alone. A path
 * becomes an FSRef, the FSRef an open data fork, and a parameter block then carries the transfers.
 * Copies open and close both forks inside the timed run, while small transfers and the fork size
 * query keep one fork open for as long as the variant lives. Transfers go at the fork's own mark,
 * so a variant that reuses a fork has to put the mark back before a run.
 */
#include "fm_direct.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "buffers.h"
#include "file_manager.h"
#include "scratch.h"

namespace bench {

namespace {

// The item must already exist, since FSPathMakeRef resolves a path and creates nothing.
// CreateOrDie therefore passes the parent folder, not the new file.
FSRef RefOrDie(const std::string &path) {
  FSRef ref;
  const OSStatus err = FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr);
  if (err != noErr) Die("FSPathMakeRef %s: %d", path.c_str(), static_cast<int>(err));
  return ref;
}

// The caller owns the open fork and has to close it.
FSIORefNum OpenDataForkOrDie(const FSRef &ref, SInt8 permission) {
  HFSUniStr255 name;
  FSGetDataForkName(&name);
  FSIORefNum fork = 0;
  const OSErr err = FSOpenFork(&ref, name.length, name.unicode, permission, &fork);
  if (err != noErr) Die("FSOpenFork: %d", err);
  return fork;
}

// Creates the file (its name is plain ASCII) and opens its data fork for
// reading and writing, as creating a stream does.
FSIORefNum CreateOrDie(const std::string &path) {
  // /tmp/a/copy.bin splits into the parent /tmp/a and the leaf copy.bin. The path must hold a
  // slash.
  const size_t slash = path.rfind('/');
  const FSRef parent = RefOrDie(path.substr(0, slash));
  const std::string leaf = path.substr(slash + 1);
  std::vector<UniChar> name(leaf.begin(), leaf.end());
  FSRef ref;
  // Creation fails if the name is taken, which is why the prepare step in Copy removes the
  // previous destination.
  const OSErr err = FSCreateFileUnicode(&parent, static_cast<UniCharCount>(name.size()), name.data(), kFSCatInfoNone,
                                        nullptr, &ref, nullptr);
  if (err != noErr) Die("FSCreateFileUnicode %s: %d", path.c_str(), err);
  return OpenDataForkOrDie(ref, fsRdWrPerm);
}

void CloseOrDie(FSIORefNum fork) {
  const OSErr err = FSCloseFork(fork);
  if (err != noErr) Die("FSCloseFork: %d", err);
}

// Clearing the block drops the result and count of the request before. With fsAtMark a transfer
// starts where the last one on the fork ended, so no offset is set.
void FillRequest(FSForkIOParam *pb, FSIORefNum fork, void *buffer, uint32_t count) {
  std::memset(pb, 0, sizeof *pb);
  pb->forkRefNum = fork;
  pb->buffer = static_cast<Ptr>(buffer);
  pb->requestCount = count;
  pb->positionMode = fsAtMark;
}

// Runs one request the way the given mode does it; gives its result code.
using Transfer = OSErr (*)(FSForkIOParam *);

OSErr ReadSync(FSForkIOParam *pb) { return PBReadForkSync(pb); }
OSErr WriteSync(FSForkIOParam *pb) { return PBWriteForkSync(pb); }
// As a host's yield does: the processor given away between looks at
// ioResult, which the worker stores last, with release order.
OSErr WaitYielding(FSForkIOParam *pb) {
  // A positive ioResult means the request is still under way; zero or a negative code ends the
  // wait. The block must stay alive and untouched until then, and the acquire load makes the
  // worker's other results, such as actualCount, visible afterwards.
  OSErr result;
  while ((result = __atomic_load_n(&pb->ioResult, __ATOMIC_ACQUIRE)) > 0) sched_yield();
  return result;
}
OSErr ReadAsync(FSForkIOParam *pb) {
  PBReadForkAsync(pb);
  return WaitYielding(pb);
}
OSErr WriteAsync(FSForkIOParam *pb) {
  PBWriteForkAsync(pb);
  return WaitYielding(pb);
}
// The run closure holds the buffer through its shared_ptr, so allocating it is not part of a timed
// run.
Variant Copy(const char *name, const CopyJob &job, Transfer read, Transfer write) {
  auto buffer = PageAlignedBuffer(static_cast<size_t>(job.block));
  return {
      name,
      [job] { RemoveFile(job.destination); },
      [job, buffer, read, write]() -> int64_t {
        const FSIORefNum in = OpenDataForkOrDie(RefOrDie(job.source), fsRdPerm);
        const FSIORefNum out = CreateOrDie(job.destination);
        int64_t blocks = 0;
        FSForkIOParam pb;
        for (;;) {
          FillRequest(&pb, in, buffer.get(), static_cast<uint32_t>(job.block));
          const OSErr err = read(&pb);
          // eofErr is no failure here, as it comes with whatever bytes were left. A 10-byte file
          // in blocks of 4 gives 4, 4, then 2 with eofErr, which are still written: 3 blocks. An
          // 8-byte file gives 4, 4, then nothing, and the empty read is not counted.
          if (err != noErr && err != eofErr) Die("fork read: %d", err);
          // Saved before the block is refilled for the write, which zeroes actualCount.
          const uint32_t n = pb.actualCount;
          if (n == 0) break;
          FillRequest(&pb, out, buffer.get(), n);
          if (const OSErr w = write(&pb); w != noErr) Die("fork write: %d", w);
          ++blocks;
          if (err == eofErr) break;
        }
        CloseOrDie(in);
        CloseOrDie(out);
        return blocks;
      },
  };
}

// A fork opened for the life of a variant.
std::shared_ptr<FSIORefNum> SharedFork(const std::string &path, SInt8 permission) {
  // The fork is closed when the last copy of the closures that hold it is destroyed.
  return std::shared_ptr<FSIORefNum>(new FSIORefNum(OpenDataForkOrDie(RefOrDie(path), permission)),
                                     [](FSIORefNum *fork) {
                                       FSCloseFork(*fork);
                                       delete fork;
                                     });
}

Variant Small(const std::string &name, const SmallJob &job, SInt8 permission, Transfer transfer) {
  auto fork = SharedFork(job.path, permission);
  return {
      name,
      [job, fork] { FSSetForkPosition(*fork, fsFromStart, 0); },
      [job, fork, transfer]() -> int64_t {
        // Serves as source for writes and target for reads, so job.width may be at most 8.
        char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        FSForkIOParam pb;
        // Follows the fork's mark; the two agree at the start because prepare has set the mark to
        // 0.
        int64_t offset = 0;
        for (int64_t i = 0; i < job.calls; ++i) {
          // Goes back when the next transfer would cross the region's end: with width 4 and a
          // region of 1048576 bytes, before call 262145. This keeps writes inside the region.
          if (offset + job.width > job.region) {
            FSSetForkPosition(*fork, fsFromStart, 0);
            offset = 0;
          }
          FillRequest(&pb, *fork, bytes, static_cast<uint32_t>(job.width));
          const OSErr err = transfer(&pb);
          if (err != noErr) Die("small fork transfer: %d", err);
          offset += job.width;
        }
        return job.calls;
      },
  };
}

}  // namespace

Variant FmCopy(const CopyJob &job) { return Copy("PBReadForkSync/PBWriteForkSync", job, ReadSync, WriteSync); }

Variant FmYieldingCopy(const CopyJob &job) {
  return Copy("PBReadForkAsync/PBWriteForkAsync, yielding", job, ReadAsync, WriteAsync);
}

Variant FmSmallRead(const SmallJob &job) {
  return Small("PBReadForkSync " + std::to_string(job.width), job, fsRdPerm, ReadSync);
}

Variant FmSmallWrite(const SmallJob &job) {
  return Small("PBWriteForkSync " + std::to_string(job.width), job, fsRdWrPerm, WriteSync);
}

// The path is resolved anew for each call, so the lookup is part of the measured cost.
Variant FmCatalogSizes(const MetadataJob &job) {
  return {
      "FSPathMakeRef+FSGetCatalogInfo",
      nullptr,
      [job]() -> int64_t {
        FSCatalogInfo info;
        for (int64_t i = 0; i < job.calls; ++i) {
          const FSRef ref = RefOrDie(job.path);
          std::memset(&info, 0, sizeof info);
          const OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoRsrcSizes,
                                             &info, nullptr, nullptr, nullptr);
          if (err != noErr) Die("FSGetCatalogInfo: %d", err);
        }
        return job.calls;
      },
  };
}

// The fork is opened while the variant is built, so the timed loop holds the size query alone.
Variant FmForkSize(const MetadataJob &job) {
  auto fork = SharedFork(job.path, fsRdPerm);
  return {
      "FSGetForkSize",
      nullptr,
      [job, fork]() -> int64_t {
        SInt64 size = 0;
        for (int64_t i = 0; i < job.calls; ++i) {
          if (FSGetForkSize(*fork, &size) != noErr) Die("FSGetForkSize failed");
        }
        return job.calls;
      },
  };
}

Variant FmOpenClose(const MetadataJob &job) {
  return {
      "FSPathMakeRef+FSOpenFork+FSGetForkCBInfo+FSCloseFork",
      nullptr,
      [job]() -> int64_t {
        FSForkInfo info;
        for (int64_t i = 0; i < job.calls; ++i) {
          const FSIORefNum fork = OpenDataForkOrDie(RefOrDie(job.path), fsRdPerm);
          if (FSGetForkCBInfo(fork, 0, nullptr, nullptr, &info, nullptr, nullptr) != noErr) {
            Die("FSGetForkCBInfo failed");
          }
          CloseOrDie(fork);
        }
        return job.calls;
      },
  };
}

}  // namespace bench
