// The same work through the real bundle, loaded into the host emulator and
// called by its registered declarations, as a host program calls it.
#pragma once

#include <memory>
#include <string>

#include "harness.h"
#include "host.h"
#include "workload.h"

namespace bench {

// Yields made and transfers run by the copies that share one count.
struct YieldCount {
  int64_t yields = 0;
  int64_t transfers = 0;
};

// One host with the bundle loaded. Variants keep a pointer to it, so it
// outlives them.
class PluginSession {
 public:
  PluginSession(const std::string &bundle, bool hostAllocator);
  hostemu::Host &host() { return host_; }

  // A stream on the data fork of an existing file, through the folderitem
  // method "OpenAsLargeBinaryStreamQZT".
  hostemu::Value Open(const std::string &path, bool write);
  // A new file and a stream on its data fork, "CreateLargeBinaryStreamQZT".
  hostemu::Value Create(const std::string &path);
  // Calls a member and ends the program when the call does not succeed.
  hostemu::Value Call(const hostemu::Value &receiver, std::string_view method, std::vector<hostemu::Value> args = {});
  hostemu::Value Get(const hostemu::Value &object, std::string_view property);
  void Set(const hostemu::Value &object, std::string_view property, hostemu::Value value);

 private:
  hostemu::Host host_;
};

// "ReadBlock" then "WriteBlock" of the block read, until the source ends;
// with "Yield" set on both streams when `yields` is given, counting there.
Variant PluginBlockCopy(PluginSession *session, const CopyJob &job, std::shared_ptr<YieldCount> yields = nullptr);
// "Read" then "Write" of the string read.
Variant PluginStringCopy(PluginSession *session, const CopyJob &job);
// One of "ReadByte", "ReadShort", "ReadLong" per call; "Position" set back to
// 0 when the region is used up.
Variant PluginSmallRead(PluginSession *session, const SmallJob &job, const std::string &method);
// "WriteLong" per call.
Variant PluginSmallWrite(PluginSession *session, const SmallJob &job, const std::string &method);
// "LogicalFileTotalLengthQZT" on a folderitem.
Variant PluginLogicalTotalLength(PluginSession *session, const MetadataJob &job);
// "Length" of a stream opened once.
Variant PluginLength(PluginSession *session, const MetadataJob &job);
// "OpenAsLargeBinaryStreamQZT(false)" then "Close", the stream dropped.
Variant PluginOpenClose(PluginSession *session, const MetadataJob &job);
// The host's cost of calling a member that does nothing of its own:
// "LockFileExclusive as boolean" sets "Lasterror" and returns false.
Variant HostTrivialCall(PluginSession *session, const MetadataJob &job);
}  // namespace bench
