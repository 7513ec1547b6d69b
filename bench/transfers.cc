/*
 * Builds the variants that time reads and writes, each a name, an optional step that runs untimed
 * before a run, and a body that returns how many calls it made. Raw and host-share bodies run
 * through ReadLoop or WriteLoop, whose two callbacks supply a buffer before each system call and
 * give it up afterwards. Plugin bodies call a stream method through the session instead. What a
 * body needs is captured when the variant is built; the session is held as a plain pointer and
 * must outlive the variants that use it.
 */
#include "transfers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "buffers.h"
#include "scratch.h"

namespace bench {

using hostemu::CallResult;
using hostemu::CallSite;
using hostemu::Kind;
using hostemu::Value;

namespace {

void CloseOrDie(int fd) {
  if (close(fd) != 0) Die("close: %s", std::strerror(errno));
}

// The number of calls that move job.bytes bytes (a multiple of the chunk).
int64_t Calls(const TransferJob &job) { return job.bytes / job.chunk; }

// The last chunk may be short: with 10 bytes in chunks of 4, offsets 0 and 4 give 4 and offset 8
// gives 2.
size_t ChunkAt(const TransferJob &job, int64_t offset) {
  return static_cast<size_t>(std::min<int64_t>(job.chunk, job.bytes - offset));
}

template <class Proc>
Proc Entry(const char *name) {
  // The cast is unchecked, so Proc must be the type of the entry point named. Bodies resolve their
  // entries before the loop, which keeps the lookup out of the per-call cost.
  auto proc = reinterpret_cast<Proc>(hostemu::Host::Resolve(name));
  if (!proc) Die("the host has no %s", name);
  return proc;
}

// A pread loop over the source; `into` gives the buffer of each call and
// `done` is told of the bytes that arrived there.
template <class Into, class Done>
int64_t ReadLoop(const TransferJob &job, Into into, Done done) {
  const int fd = OpenOrDie(job.source, O_RDONLY);
  int64_t calls = 0;
  for (off_t offset = 0; offset < job.bytes; ++calls) {
    char *buffer = into();
    // A short read is not an error: the offset moves on by what arrived, and the loop makes more
    // calls, which the returned count includes. Reaching the end before job.bytes does end the
    // program.
    const ssize_t n = pread(fd, buffer, static_cast<size_t>(job.chunk), offset);
    if (n <= 0) Die("pread: %s", n < 0 ? std::strerror(errno) : "the source ended early");
    done(buffer, n);
    offset += n;
  }
  CloseOrDie(fd);
  return calls;
}

// A pwrite loop into a new destination; `from` gives the bytes of each call
// and `done` is told when they are written.
template <class From, class Done>
int64_t WriteLoop(const TransferJob &job, From from, Done done) {
  const int fd = OpenOrDie(job.destination, O_WRONLY | O_CREAT | O_TRUNC);
  int64_t calls = 0;
  for (off_t offset = 0; offset < job.bytes; ++calls) {
    const size_t n = ChunkAt(job, offset);
    const char *bytes = from(n);
    // Unlike a short read, a short write ends the program, so the count returned is that of full
    // requests. The buffer has to stay valid until done is called, after the write.
    if (pwrite(fd, bytes, n, offset) != static_cast<ssize_t>(n)) Die("pwrite: %s", std::strerror(errno));
    done(bytes);
    offset += static_cast<off_t>(n);
  }
  CloseOrDie(fd);
  return calls;
}

}  // namespace

Variant RawRead(const TransferJob &job, bool freshBuffer) {
  auto buffer = PageAlignedBuffer(static_cast<size_t>(job.chunk));
  return {
      freshBuffer ? "pread, fresh buffer each call" : "pread",
      nullptr,
      [job, buffer, freshBuffer]() -> int64_t {
        // The choice is made once, outside the loop. Each branch gives ReadLoop its own callbacks,
        // so neither pays for a test on each call.
        if (!freshBuffer)
          return ReadLoop(
              job, [&] { return buffer.get(); }, [](char *, ssize_t) {});
        return ReadLoop(
            job,
            [&] {
              // What this costs depends on the allocator: it may hand back the block just freed,
              // or new pages that the kernel must fault in during pread.
              char *fresh = static_cast<char *>(std::malloc(static_cast<size_t>(job.chunk)));
              if (!fresh) Die("out of memory");
              return fresh;
            },
            [](char *fresh, ssize_t) { std::free(fresh); });
      },
  };
}

Variant RawWrite(const TransferJob &job, bool freshBuffer) {
  auto buffer = PageAlignedBuffer(static_cast<size_t>(job.chunk));
  // Read while the variant is built, so the source must already exist and hold at least one chunk.
  // Every write then sends these same bytes.
  const std::string chunk = ReadPrefix(job.source, static_cast<size_t>(job.chunk));
  std::memcpy(buffer.get(), chunk.data(), chunk.size());
  return {
      freshBuffer ? "pwrite, fresh buffer each call" : "pwrite",
      [job] { RemoveFile(job.destination); },
      [job, buffer, freshBuffer]() -> int64_t {
        if (!freshBuffer)
          return WriteLoop(
              job, [&](size_t) { return buffer.get(); }, [](const char *) {});
        return WriteLoop(
            job,
            [&](size_t n) {
              char *fresh = static_cast<char *>(std::malloc(n));
              if (!fresh) Die("out of memory");
              std::memcpy(fresh, buffer.get(), n);
              return static_cast<const char *>(fresh);
            },
            [](const char *fresh) { std::free(const_cast<char *>(fresh)); });
      },
  };
}

Variant HostShareOfReadBlock(PluginSession *, const TransferJob &job) {
  return {
      "new memoryblock + pread",
      nullptr,
      [job]() -> int64_t {
        auto newBlock = Entry<newMemoryBlockProc>("newMemoryBlock");
        auto bytesOf = Entry<memoryBlockGetPtrProc>("memoryBlockGetPtr");
        auto release = Entry<REALUnlockObjectProc>("REALUnlockObject");
        // Shared by the two callbacks: ReadLoop passes on just the data pointer, but releasing
        // needs the block itself.
        REALmemoryBlock block = nullptr;
        return ReadLoop(
            job,
            [&] {
              block = newBlock(job.chunk);
              if (!block) Die("the host made no memoryblock");
              return static_cast<char *>(bytesOf(block));
            },
            [&](char *, ssize_t) { release(reinterpret_cast<REALobject>(block)); });
      },
  };
}

Variant HostShareOfRead(PluginSession *, const TransferJob &job) {
  auto buffer = PageAlignedBuffer(static_cast<size_t>(job.chunk));
  return {
      "pread + new string",
      nullptr,
      [job, buffer]() -> int64_t {
        auto build = Entry<REALBuildStringProc>("REALBuildString");
        auto release = Entry<REALUnlockStringProc>("REALUnlockString");
        return ReadLoop(
            job, [&] { return buffer.get(); },
            [&](char *bytes, ssize_t n) {
              // The narrowing cannot lose anything, as n is at most job.chunk, itself an int32_t.
              // Releasing at once keeps strings from piling up over the run.
              REALstring s = build(bytes, static_cast<int32_t>(n));
              if (!s) Die("the host built no string");
              release(s);
            });
      },
  };
}

Variant HostShareOfWrite(PluginSession *session, const TransferJob &job) {
  // Made once and shared with the body, so building the string is no part of the figure; just
  // handing out its data and disposing of it are.
  auto text = std::make_shared<Value>(
      session->host().NewString(ReadPrefix(job.source, static_cast<size_t>(job.chunk)), kREALTextEncodingUnknown));
  return {
      "string data + pwrite",
      [job] { RemoveFile(job.destination); },
      [job, text]() -> int64_t {
        auto getData = Entry<PluginGetStringDataProc>("PluginGetStringData");
        auto dispose = Entry<PluginDisposeStringDataProc>("PluginDisposeStringData");
        // Filled before each pwrite and disposed of after it. It lives outside the callbacks
        // because the second must dispose of the record the first one filled.
        REALstringData record;
        return WriteLoop(
            job,
            [&](size_t) {
              if (!getData(static_cast<REALstring>(text->handle()), kREALTextEncodingUnknown, &record)) {
                Die("the host gave no string data");
              }
              return static_cast<const char *>(record.data);
            },
            [&](const char *) { dispose(&record); });
      },
  };
}

Variant HostReadBlockDispatch(PluginSession *s, const TransferJob &job, bool byName) {
  auto stream = std::make_shared<Value>(s->Open(job.source, false));
  const CallSite site = s->BindStream("ReadBlock", {IntegerArgument()});
  return {
      byName ? "ReadBlock(0) by name" : "ReadBlock(0)",
      nullptr,
      [s, job, stream, site, byName]() -> int64_t {
        hostemu::Host &host = s->host();
        Value zero[] = {Value::Integer(0)};
        // As many calls as a read of the source in full chunks makes, so the two compare call for
        // call: 1 MiB in chunks of 4096 gives 256. Nothing is read, so the stream needs no
        // rewinding between runs.
        const int64_t calls = Calls(job);
        for (int64_t i = 0; i < calls; ++i) {
          CheckCall(byName ? host.Call(*stream, "ReadBlock", {zero[0]}) : site.Invoke(*stream, zero), "ReadBlock");
        }
        return calls;
      },
  };
}

Variant PluginReads(PluginSession *s, const TransferJob &job, bool strings) {
  const char *method = strings ? "Read" : "ReadBlock";
  // One stream for every run, as a program reading a file keeps one: what
  // the stream keeps from call to call is part of the figure.
  auto stream = std::make_shared<Value>(s->Open(job.source, false));
  const CallSite site = s->BindStream(method, {IntegerArgument()});
  // The step before each run rewinds the shared stream. Without it the second run would start at
  // the end, get nil at once and fail the check of the total.
  return {
      method,
      [s, stream] { s->Set(*stream, "Position", Value::Int64(0)); },
      [s, job, strings, method, stream, site]() -> int64_t {
        hostemu::Host &host = s->host();
        Value count[] = {Value::Integer(job.chunk)};
        int64_t calls = 0;
        int64_t total = 0;
        // Runs until the method gives nil. That last call is made but not counted: 16384 bytes in
        // chunks of 4096 take five calls and return 4.
        for (;; ++calls) {
          CallResult r = site.Invoke(*stream, count);
          CheckCall(r, method);
          if (r.value.isNil()) break;
          total += strings ? host.StringLength(r.value) : host.MemoryBlockSize(r.value);
        }
        // Catches a stream that ended early or gave too much, which would make the time per call
        // meaningless.
        if (total != job.bytes)
          Die("%s read %lld bytes of %lld", method, static_cast<long long>(total), static_cast<long long>(job.bytes));
        return calls;
      },
  };
}

Variant PluginWrites(PluginSession *s, const TransferJob &job, bool strings) {
  const std::string chunk = ReadPrefix(job.source, static_cast<size_t>(job.chunk));
  auto data = std::make_shared<Value>(strings ? s->host().NewString(chunk, kREALTextEncodingUnknown)
                                              : s->host().NewMemoryBlock(job.chunk));
  if (!strings) std::memcpy(s->host().MemoryBlockBytes(*data), chunk.data(), chunk.size());
  const char *method = strings ? "Write" : "WriteBlock";
  const CallSite site = strings ? s->BindStream(method, {StringArgument()})
                                : s->BindStream(method, {{{Kind::MemoryBlock, {}}, false}, IntegerArgument()});
  return {
      method,
      [job] { RemoveFile(job.destination); },
      [s, job, data, strings, method, site]() -> int64_t {
        const Value stream = s->Create(job.destination);
        Value args[] = {*data, Value::Integer(job.chunk)};
        // "Write" takes just the string, so the count, the second argument, is dropped for it;
        // "WriteBlock" gets both. This must match the arguments bound above.
        const std::span<Value> given = std::span<Value>(args).first(strings ? 1 : 2);
        // Each call writes a full chunk, so job.bytes has to be a multiple of job.chunk: 10 bytes
        // in chunks of 4 would give 2 calls and 8 bytes.
        const int64_t calls = Calls(job);
        for (int64_t i = 0; i < calls; ++i) CheckCall(site.Invoke(stream, given), method);
        // Asked once, after the loop and before the stream is closed, so the check adds nothing to
        // each call.
        if (s->Get(stream, "Lasterror").integer() != 0) Die("%s failed", method);
        // Creating and closing the stream belong to the body, just as WriteLoop opens and closes
        // its file, so both sides bear that cost.
        s->Close(stream);
        return calls;
      },
  };
}

}  // namespace bench
