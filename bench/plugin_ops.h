// The same work through the real bundle, loaded into the host emulator and
// called by its registered declarations, as a host program calls it.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "harness.h"
#include "host.h"
#include "overload.h"
#include "workload.h"

namespace bench {

// Yields made and transfers run by the copies that share one count.
struct YieldCount {
  int64_t yields = 0;
  int64_t transfers = 0;
};

// One host with the bundle loaded. Variants keep a pointer to it, so it
// outlives them. The plugin's members are called as a compiled host program
// calls them: each call bound once, before it is timed (Bind), then invoked.
class PluginSession {
 public:
  PluginSession(const std::string &bundle, bool hostAllocator);
  hostemu::Host &host() { return host_; }

  // A member of className bound for calls with `args`; ends the program
  // when it cannot be.
  hostemu::CallSite Bind(std::string_view className, std::string_view method,
                         const std::vector<hostemu::ArgumentType> &args = {});
  // The same, of the plugin's stream class.
  hostemu::CallSite BindStream(std::string_view method, const std::vector<hostemu::ArgumentType> &args = {});
  // Invokes a bound call and ends the program when it does not succeed.
  hostemu::Value Invoke(const hostemu::CallSite &site, const hostemu::Value &receiver,
                        std::span<hostemu::Value> args = {});
  void Close(const hostemu::Value &stream) { Invoke(close_, stream); }

  // A stream on the data fork of an existing file, through the folderitem
  // method "OpenAsLargeBinaryStreamQZT".
  hostemu::Value Open(const std::string &path, bool write);
  // A new file and a stream on its data fork, "CreateLargeBinaryStreamQZT".
  hostemu::Value Create(const std::string &path);
  hostemu::Value Get(const hostemu::Value &object, std::string_view property);
  void Set(const hostemu::Value &object, std::string_view property, hostemu::Value value);

 private:
  hostemu::Host host_;
  hostemu::CallSite open_;
  hostemu::CallSite create_;
  hostemu::CallSite close_;
};

// What a bound call takes for an Integer, a Boolean or a String value.
hostemu::ArgumentType IntegerArgument();
hostemu::ArgumentType BooleanArgument();
hostemu::ArgumentType StringArgument();
// Ends the program when a call did not succeed.
void CheckCall(const hostemu::CallResult &r, std::string_view what);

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
// "LockFileExclusive as boolean" sets "Lasterror" and returns false. Bound
// once, or by name: the member found and its overload chosen on every call.
Variant HostTrivialCall(PluginSession *session, const MetadataJob &job, bool byName);
}  // namespace bench
