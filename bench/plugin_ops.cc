#include "plugin_ops.h"

#include "scratch.h"

namespace bench {

using hostemu::CallResult;
using hostemu::Value;

namespace {

void CheckCall(const CallResult &r, std::string_view what) {
  if (!r.error.empty()) Die("%.*s: %s", static_cast<int>(what.size()), what.data(), r.error.c_str());
  if (r.exception) {
    Die("%.*s raised %s: %s", static_cast<int>(what.size()), what.data(), r.exception->className.c_str(),
        r.exception->message.value_or("(nil)").c_str());
  }
}

void CheckLasterror(PluginSession *s, const Value &stream, int32_t expected, const char *what) {
  const int32_t err = s->Get(stream, "Lasterror").integer();
  if (err != expected) Die("%s: Lasterror %d, expected %d", what, err, expected);
}

// After a copy: the last read met the end of the source, the last write
// succeeded, and the destination holds as many bytes as the source.
void CheckCopy(PluginSession *s, const Value &in, const Value &out, const CopyJob &job) {
  const int32_t readErr = s->Get(in, "Lasterror").integer();
  if (readErr != 0 && readErr != -39) Die("copy: reading ended with Lasterror %d", readErr);
  CheckLasterror(s, out, 0, "copy: last write");
  s->Call(in, "Close");
  s->Call(out, "Close");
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

PluginSession::PluginSession(const std::string &bundle, bool hostAllocator) : host_(WithAllocator(hostAllocator)) {
  std::string error;
  if (!host_.Load(bundle, &error)) Die("cannot load %s: %s", bundle.c_str(), error.c_str());
}

Value PluginSession::Call(const Value &receiver, std::string_view method, std::vector<Value> args) {
  CallResult r = host_.Call(receiver, method, std::move(args));
  CheckCall(r, method);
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
  Value stream = Call(host_.NewFolderItem(path), "OpenAsLargeBinaryStreamQZT", {Value::Boolean(write)});
  if (stream.isNil()) Die("cannot open a stream on %s", path.c_str());
  return stream;
}

Value PluginSession::Create(const std::string &path) {
  Value stream = Call(host_.NewFolderItem(path), "CreateLargeBinaryStreamQZT",
                      {host_.NewString("BINA"), host_.NewString("LBSQ")});
  if (stream.isNil()) Die("cannot create a stream on %s", path.c_str());
  return stream;
}

Variant PluginBlockCopy(PluginSession *s, const CopyJob &job, std::shared_ptr<YieldCount> yields) {
  return {
      yields ? "ReadBlock/WriteBlock, Yield" : "ReadBlock/WriteBlock",
      [job] { RemoveFile(job.destination); },
      [s, job, yields]() -> int64_t {
        hostemu::Host &host = s->host();
        const Value in = s->Open(job.source, false);
        const Value out = s->Create(job.destination);
        if (yields) {
          s->Set(in, "Yield", Value::Boolean(true));
          s->Set(out, "Yield", Value::Boolean(true));
        }
        const int yieldsBefore = host.yields();
        const Value count = Value::Integer(job.block);
        int64_t blocks = 0;
        for (;;) {
          CallResult r = host.Call(in, "ReadBlock", {count});
          CheckCall(r, "ReadBlock");
          if (r.value.isNil()) break;
          const int32_t n = host.MemoryBlockSize(r.value);
          CheckCall(host.Call(out, "WriteBlock", {std::move(r.value), Value::Integer(n)}), "WriteBlock");
          ++blocks;
        }
        if (yields) {
          yields->yields += host.yields() - yieldsBefore;
          yields->transfers += 2 * blocks + 1;  // the last read found the end
        }
        CheckCopy(s, in, out, job);
        return blocks;
      },
  };
}

Variant PluginStringCopy(PluginSession *s, const CopyJob &job) {
  return {
      "Read/Write",
      [job] { RemoveFile(job.destination); },
      [s, job]() -> int64_t {
        hostemu::Host &host = s->host();
        const Value in = s->Open(job.source, false);
        const Value out = s->Create(job.destination);
        const Value count = Value::Integer(job.block);
        int64_t blocks = 0;
        for (;;) {
          CallResult r = host.Call(in, "Read", {count});
          CheckCall(r, "Read");
          if (r.value.isNil()) break;
          CheckCall(host.Call(out, "Write", {std::move(r.value)}), "Write");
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
  auto stream = std::make_shared<Value>(s->Open(job.path, write));
  return {
      method,
      [s, stream] { s->Set(*stream, "Position", Value::Int64(0)); },
      [s, job, method, write, stream]() -> int64_t {
        hostemu::Host &host = s->host();
        std::vector<Value> noArgs;
        const Value data = Value::Integer(0x01020304);
        int64_t offset = 0;
        for (int64_t i = 0; i < job.calls; ++i) {
          if (offset + job.width > job.region) {
            s->Set(*stream, "Position", Value::Int64(0));
            offset = 0;
          }
          CheckCall(host.Call(*stream, method, write ? std::vector<Value>{data} : noArgs), method);
          offset += job.width;
        }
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
  const int64_t expected = FileSize(job.path);
  return {
      "LogicalFileTotalLengthQZT",
      nullptr,
      [s, job, expected]() -> int64_t {
        const Value item = s->host().NewFolderItem(job.path);
        for (int64_t i = 0; i < job.calls; ++i) {
          if (s->Call(item, "LogicalFileTotalLengthQZT").int64() != expected) {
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
          if (s->Get(*stream, "Length").int64() != expected) Die("Length is not the file's size");
        }
        return job.calls;
      },
  };
}

Variant PluginOpenClose(PluginSession *s, const MetadataJob &job) {
  return {
      "OpenAsLargeBinaryStreamQZT+Close",
      nullptr,
      [s, job]() -> int64_t {
        const Value item = s->host().NewFolderItem(job.path);
        for (int64_t i = 0; i < job.calls; ++i) {
          const Value stream = s->Call(item, "OpenAsLargeBinaryStreamQZT", {Value::Boolean(false)});
          if (stream.isNil()) Die("cannot open a stream on %s", job.path.c_str());
          s->Call(stream, "Close");
        }
        return job.calls;
      },
  };
}

Variant HostTrivialCall(PluginSession *s, const MetadataJob &job) {
  auto stream = std::make_shared<Value>(s->Open(job.path, false));
  return {
      "LockFileExclusive (host call overhead)",
      nullptr,
      [s, job, stream]() -> int64_t {
        hostemu::Host &host = s->host();
        for (int64_t i = 0; i < job.calls; ++i) CheckCall(host.Call(*stream, "LockFileExclusive"), "LockFileExclusive");
        return job.calls;
      },
  };
}

}  // namespace bench
