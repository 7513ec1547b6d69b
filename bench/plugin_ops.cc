/*
 * Builds the benchmark variants that do their work through the loaded plugin, and the session they
 * share. The session loads the bundle and binds its own calls; each factory then binds or opens
 * what its variant needs and returns lambdas that capture those by value, so that work stays out
 * of the measured loops. Errors end the program at once, and the lambdas return how many blocks or
 * calls they completed. The lambdas hold a plain pointer to the session, which therefore has to
 * outlive them.
 */
#include "plugin_ops.h"

#include "scratch.h"

namespace bench {

using hostemu::CallResult;
using hostemu::Value;

using hostemu::ArgumentType;
using hostemu::CallSite;
using hostemu::Kind;

ArgumentType IntegerArgument() { return {{Kind::Integer, {}}, false}; }
ArgumentType BooleanArgument() { return {{Kind::Boolean, {}}, false}; }
ArgumentType StringArgument() { return {{Kind::String, {}}, false}; }

// A call can fail in two ways, with an error text from the host or with an exception raised by the
// callee. Both are tested here, so code after this check may use the result's value, which can
// still be nil.
void CheckCall(const CallResult &r, std::string_view what) {
  // A string_view need not end in a NUL, so its length is passed as the precision.
  if (!r.error.empty()) Die("%.*s: %s", static_cast<int>(what.size()), what.data(), r.error.c_str());
  if (r.exception) {
    Die("%.*s raised %s: %s", static_cast<int>(what.size()), what.data(), r.exception->className.c_str(),
        r.exception->message.value_or("(nil)").c_str());
  }
}

namespace {

void CheckLasterror(PluginSession *s, const Value &stream, int32_t expected, const char *what) {
  const int32_t err = s->Get(stream, "Lasterror").integer();
  if (err != expected) Die("%s: Lasterror %d, expected %d", what, err, expected);
}

// After a copy: the last read met the end of the source, the last write
// succeeded, and the destination holds as many bytes as the source.
void CheckCopy(PluginSession *s, const Value &in, const Value &out, const CopyJob &job) {
  // The loops stop at a nil result, which does not say why reading stopped; this code does. Both 0
  // and -39 count as a normal end, anything else as a failed read.
  const int32_t readErr = s->Get(in, "Lasterror").integer();
  if (readErr != 0 && readErr != -39) Die("copy: reading ended with Lasterror %d", readErr);
  // The destination is asked twice: before Close for the last write, and after it for the closing
  // itself. The lengths are compared only once both streams are closed.
  CheckLasterror(s, out, 0, "copy: last write");
  s->Close(in);
  s->Close(out);
  CheckLasterror(s, out, 0, "copy: closing the destination");
  if (FileSize(job.destination) != FileSize(job.source)) {
    Die("copy: %s is not as long as its source", job.destination.c_str());
  }
}

}  // namespace

namespace {

hostemu::HostOptions WithAllocator(bool hostAllocator) {
  hostemu::HostOptions options;
  options.hostAllocator = hostAllocator;
  return options;
}

}  // namespace

// The bundle has to be loaded before anything can be bound. Since host_ is declared before the
// call sites, it is constructed first and destroyed after them.
PluginSession::PluginSession(const std::string &bundle, bool hostAllocator) : host_(WithAllocator(hostAllocator)) {
  std::string error;
  if (!host_.Load(bundle, &error)) Die("cannot load %s: %s", bundle.c_str(), error.c_str());
  open_ = Bind("FolderItem", "OpenAsLargeBinaryStreamQZT", {BooleanArgument()});
  create_ = Bind("FolderItem", "CreateLargeBinaryStreamQZT", {StringArgument(), StringArgument()});
  close_ = BindStream("Close");
}

CallSite PluginSession::Bind(std::string_view className, std::string_view method,
                             const std::vector<ArgumentType> &args) {
  std::string error;
  CallSite site = host_.Bind(className, method, args, &error);
  if (!site.bound()) Die("cannot bind %.*s: %s", static_cast<int>(method.size()), method.data(), error.c_str());
  return site;
}

CallSite PluginSession::BindStream(std::string_view method, const std::vector<ArgumentType> &args) {
  return Bind("LargeBinaryStreamQZT", method, args);
}

Value PluginSession::Invoke(const CallSite &site, const Value &receiver, std::span<Value> args) {
  // The name in the failure message comes from the bound method itself, so callers need not pass
  // one.
  CallResult r = site.Invoke(receiver, args);
  CheckCall(r, site.method()->signature.name);
  // A member of a local is not moved implicitly on return; without std::move the value would be
  // copied.
  return std::move(r.value);
}

Value PluginSession::Get(const Value &object, std::string_view property) {
  CallResult r = host_.Get(object, property);
  CheckCall(r, property);
  return std::move(r.value);
}

void PluginSession::Set(const Value &object, std::string_view property, Value value) {
  CheckCall(host_.Set(object, property, std::move(value)), property);
}

Value PluginSession::Open(const std::string &path, bool write) {
  Value args[] = {Value::Boolean(write)};
  Value stream = Invoke(open_, host_.NewFolderItem(path), args);
  // A call can succeed and still return nil, which CheckCall lets through, so it is tested
  // separately.
  if (stream.isNil()) Die("cannot open a stream on %s", path.c_str());
  return stream;
}

Value PluginSession::Create(const std::string &path) {
  // Number and types must match the two String arguments that create_ was bound with.
  Value args[] = {host_.NewString("BINA"), host_.NewString("LBSQ")};
  Value stream = Invoke(create_, host_.NewFolderItem(path), args);
  if (stream.isNil()) Die("cannot create a stream on %s", path.c_str());
  return stream;
}

Variant PluginBlockCopy(PluginSession *s, const CopyJob &job, std::shared_ptr<YieldCount> yields) {
  // Bound while the variant is built, so the copy loop pays only for invoking.
  const CallSite readBlock = s->BindStream("ReadBlock", {IntegerArgument()});
  const CallSite writeBlock = s->BindStream("WriteBlock", {{{Kind::MemoryBlock, {}}, false}, IntegerArgument()});
  return {
      yields ? "ReadBlock/WriteBlock, Yield" : "ReadBlock/WriteBlock",
      [job] { RemoveFile(job.destination); },
      [s, job, yields, readBlock, writeBlock]() -> int64_t {
        hostemu::Host &host = s->host();
        const Value in = s->Open(job.source, false);
        const Value out = s->Create(job.destination);
        if (yields) {
          s->Set(in, "Yield", Value::Boolean(true));
          s->Set(out, "Yield", Value::Boolean(true));
        }
        // The host's counter runs on across copies, so this copy's share is the difference from
        // here.
        const int yieldsBefore = host.yields();
        Value count[] = {Value::Integer(job.block)};
        int64_t blocks = 0;
        for (;;) {
          CallResult r = readBlock.Invoke(in, count);
          CheckCall(r, "ReadBlock");
          if (r.value.isNil()) break;
          // Taken before the value is moved into the argument array below. The block may be
          // shorter than job.block at the end of the source, so its own size is what gets written.
          const int32_t n = host.MemoryBlockSize(r.value);
          Value written[] = {std::move(r.value), Value::Integer(n)};
          CheckCall(writeBlock.Invoke(out, written), "WriteBlock");
          ++blocks;
        }
        if (yields) {
          yields->yields += host.yields() - yieldsBefore;
          // Three blocks copied make four reads and three writes, 2 * 3 + 1 = 7 transfers.
          yields->transfers += 2 * blocks + 1;  // the last read found the end
        }
        CheckCopy(s, in, out, job);
        return blocks;
      },
  };
}

// Follows the block copy, but a string carries its own length, so Write takes no count and there
// is no size to ask for between the two calls.
Variant PluginStringCopy(PluginSession *s, const CopyJob &job) {
  const CallSite read = s->BindStream("Read", {IntegerArgument()});
  const CallSite write = s->BindStream("Write", {StringArgument()});
  return {
      "Read/Write",
      [job] { RemoveFile(job.destination); },
      [s, job, read, write]() -> int64_t {
        const Value in = s->Open(job.source, false);
        const Value out = s->Create(job.destination);
        Value count[] = {Value::Integer(job.block)};
        int64_t blocks = 0;
        for (;;) {
          CallResult r = read.Invoke(in, count);
          CheckCall(r, "Read");
          // Nil ends the loop; CheckCopy then tells the end of the source from an error.
          if (r.value.isNil()) break;
          Value written[] = {std::move(r.value)};
          CheckCall(write.Invoke(out, written), "Write");
          ++blocks;
        }
        CheckCopy(s, in, out, job);
        return blocks;
      },
  };
}

namespace {

// A stream open for the life of a variant, with the job's calls made on it.
Variant Small(PluginSession *s, const SmallJob &job, const std::string &method, bool write) {
  // Shared by both lambdas, so the one that resets "Position" acts on the very stream the other
  // uses. It lives as long as any copy of them.
  auto stream = std::make_shared<Value>(s->Open(job.path, write));
  const CallSite site =
      s->BindStream(method, write ? std::vector<ArgumentType>{IntegerArgument()} : std::vector<ArgumentType>{});
  return {
      method,
      [s, stream] { s->Set(*stream, "Position", Value::Int64(0)); },
      [s, job, method, write, stream, site]() -> int64_t {
        Value data[] = {Value::Integer(0x01020304)};
        const std::span<Value> args = write ? std::span<Value>(data) : std::span<Value>();
        // Mirrors the stream's own position, which persists between runs. A run therefore relies
        // on "Position" having been set to 0 before it starts.
        int64_t offset = 0;
        for (int64_t i = 0; i < job.calls; ++i) {
          // Wraps before a transfer would cross the region's end. With width 4 and region 10,
          // offsets 0 and 4 fit, but 8 + 4 exceeds 10, so the third call starts at 0 again. The
          // reset is an extra plugin call that job.calls does not count.
          if (offset + job.width > job.region) {
            s->Set(*stream, "Position", Value::Int64(0));
            offset = 0;
          }
          CheckCall(site.Invoke(*stream, args), method);
          offset += job.width;
        }
        // Asked once after the loop, so that no property read is added to each call.
        CheckLasterror(s, *stream, 0, method.c_str());
        return job.calls;
      },
  };
}

}  // namespace

Variant PluginSmallRead(PluginSession *s, const SmallJob &job, const std::string &method) {
  return Small(s, job, method, false);
}

Variant PluginSmallWrite(PluginSession *s, const SmallJob &job, const std::string &method) {
  return Small(s, job, method, true);
}

Variant PluginLogicalTotalLength(PluginSession *s, const MetadataJob &job) {
  // Read while the variant is built, so the file must keep its length until the last run.
  const int64_t expected = FileSize(job.path);
  const CallSite site = s->Bind("FolderItem", "LogicalFileTotalLengthQZT");
  return {
      "LogicalFileTotalLengthQZT",
      nullptr,
      [s, job, expected, site]() -> int64_t {
        // One folderitem serves the whole run, which keeps its creation out of the per-call cost.
        const Value item = s->host().NewFolderItem(job.path);
        for (int64_t i = 0; i < job.calls; ++i) {
          if (s->Invoke(site, item).int64() != expected) {
            Die("LogicalFileTotalLengthQZT is not the file's size");
          }
        }
        return job.calls;
      },
  };
}

Variant PluginLength(PluginSession *s, const MetadataJob &job) {
  auto stream = std::make_shared<Value>(s->Open(job.path, false));
  const int64_t expected = FileSize(job.path);
  return {
      "Length",
      nullptr,
      [s, job, stream, expected]() -> int64_t {
        for (int64_t i = 0; i < job.calls; ++i) {
          // Goes through the host by property name, not through a bound call site.
          if (s->Get(*stream, "Length").int64() != expected) Die("Length is not the file's size");
        }
        return job.calls;
      },
  };
}

Variant PluginOpenClose(PluginSession *s, const MetadataJob &job) {
  // Bound again because open_ is private to the session. PluginSession::Open would also make a new
  // folderitem for every call, whereas here one is reused.
  const CallSite open = s->Bind("FolderItem", "OpenAsLargeBinaryStreamQZT", {BooleanArgument()});
  return {
      "OpenAsLargeBinaryStreamQZT+Close",
      nullptr,
      [s, job, open]() -> int64_t {
        const Value item = s->host().NewFolderItem(job.path);
        Value readOnly[] = {Value::Boolean(false)};
        for (int64_t i = 0; i < job.calls; ++i) {
          // Scoped to the iteration, so this handle to the stream is gone before the next open.
          const Value stream = s->Invoke(open, item, readOnly);
          if (stream.isNil()) Die("cannot open a stream on %s", job.path.c_str());
          s->Close(stream);
        }
        return job.calls;
      },
  };
}

Variant HostTrivialCall(PluginSession *s, const MetadataJob &job, bool byName) {
  auto stream = std::make_shared<Value>(s->Open(job.path, false));
  const CallSite site = s->BindStream("LockFileExclusive");
  return {
      byName ? "LockFileExclusive by name (host call overhead)" : "LockFileExclusive (host call overhead)",
      nullptr,
      [s, job, stream, site, byName]() -> int64_t {
        hostemu::Host &host = s->host();
        for (int64_t i = 0; i < job.calls; ++i) {
          // Both forms call the same member on the same stream, so their difference in time is the
          // cost of finding it by name. The returned value is ignored; only a failed call matters.
          CheckCall(byName ? host.Call(*stream, "LockFileExclusive") : site.Invoke(*stream), "LockFileExclusive");
        }
        return job.calls;
      },
  };
}

}  // namespace bench
