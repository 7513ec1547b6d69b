// Streams whose "Yield" is set: each transfer is an asynchronous request
// during which the host is given control. The results are those of the
// synchronous transfers; the host program may call into the plugin from
// inside the yield, on the same stream or another.

#include <functional>

#include "fm_testing.h"
#include "plugin_test.h"

namespace lbs_test {
namespace {

class PluginYieldTest : public PluginTest {
 protected:
  // Runs one host program on a fresh file, with the stream's Yield as given;
  // gives what every step observed with its Lasterror, and the file's bytes
  // at the end.
  std::vector<std::string> Run(const std::string &name, bool yield) {
    WriteFile(name, "0123456789");
    Value stream = Open(name, true);
    Set(stream, "Yield", Value::Boolean(yield));
    std::vector<std::string> seen;
    auto note = [&](const std::string &what) { seen.push_back(what + " / " + std::to_string(Lasterror(stream))); };
    note(Read(stream, 4));
    Write(stream, "ab");
    note("WriteBlock");
    Call(stream, "Write", {Text("c\xC3\xA9")});
    note("Write");
    Call(stream, "WriteLong", {Value::Integer(-2)});
    note("WriteLong");
    Set(stream, "LittleEndian", Value::Boolean(true));
    Call(stream, "WriteShort", {Value::Integer(0x0102)});
    note("WriteShort");
    SetPosition(stream, 0);
    note(std::to_string(Call(stream, "ReadLong").value.integer()));
    note(std::to_string(Call(stream, "ReadShort").value.integer()));
    note(std::to_string(Call(stream, "ReadByte").value.integer()));
    note(host().StringBytes(Call(stream, "Read", {Value::Integer(3)}).value));
    note(Read(stream, 100));  // a short read
    note(Read(stream, 100));  // nothing left
    note(std::to_string(Call(stream, "ReadLong").value.integer()));
    Close(stream);
    seen.push_back(ReadFile(name));
    return seen;
  }
};

TEST_F(PluginYieldTest, SameBytesResultsAndLasterrorAsWithoutYield) {
  int yieldsBefore = host().yields();
  std::vector<std::string> sync = Run("sync", false);
  EXPECT_EQ(host().yields(), yieldsBefore) << "no yield without Yield";
  std::vector<std::string> async = Run("async", true);
  EXPECT_EQ(async, sync);
  EXPECT_EQ(sync.back(), "0123abc\xC3\xA9\xFF\xFF\xFF\xFE\x02\x01");
}

TEST_F(PluginYieldTest, PendingRequestMakesThePluginYield) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  Set(stream, "Yield", Value::Boolean(true));
  FMTestHoldAsync(true);
  int pendingSeen = 0;
  host().SetYieldHook([&] {
    // The request is still pending while the host has control.
    if (FMTestPendingAsync() > 0) ++pendingSeen;
    if (host().yields() >= 3) FMTestHoldAsync(false);
  });
  EXPECT_EQ(Read(stream, 4), "0123");
  EXPECT_GE(host().yields(), 3);
  EXPECT_GE(pendingSeen, 3);
  EXPECT_EQ(Lasterror(stream), 0);

  FMTestHoldAsync(true);
  int before = host().yields();
  host().SetYieldHook([&] {
    if (host().yields() >= before + 2) FMTestHoldAsync(false);
  });
  Call(stream, "WriteShort", {Value::Integer(0x4142)});
  EXPECT_GE(host().yields(), before + 2);
  EXPECT_EQ(Lasterror(stream), 0);
  host().SetYieldHook(nullptr);
  EXPECT_EQ(ReadFile("f"), "0123AB6789");
}

TEST_F(PluginYieldTest, CallsFromInsideTheYieldOnThisStreamAndAnother) {
  WriteFile("a", "\x01\x02\x03\x04\x05\x06\x07\x08");
  WriteFile("b", "bbbb");
  Value a = Open("a", true);
  Value b = Open("b", true);
  Set(a, "Yield", Value::Boolean(true));

  std::string fromB;
  int32_t shortFromA = 0;
  int32_t lasterrorInside = 0;
  bool inside = false;
  bool done = false;
  host().SetYieldHook([&] {
    if (inside || done) return;  // the nested transfer yields as well
    inside = true;
    fromB = Read(b, 4);  // another stream, synchronous
    Set(a, "LittleEndian", Value::Boolean(true));
    FMTestHoldAsync(false);
    // This stream, itself yielding: its request is served after the one
    // being waited for.
    shortFromA = Call(a, "ReadShort").value.integer();
    lasterrorInside = Lasterror(a);
    inside = false;
    done = true;
  });
  FMTestHoldAsync(true);
  EXPECT_EQ(Read(a, 4), "\x01\x02\x03\x04");
  host().SetYieldHook(nullptr);

  EXPECT_TRUE(done);
  EXPECT_EQ(fromB, "bbbb");
  EXPECT_EQ(shortFromA, 0x0605) << "little-endian, set inside the yield";
  EXPECT_EQ(lasterrorInside, 0);
  EXPECT_EQ(Lasterror(a), 0);
  EXPECT_EQ(Position(a), 6);
  EXPECT_EQ(Call(a, "ReadShort").value.integer(), 0x0807);
}

// "Read" waiting in a yield while the host program reads from the same
// stream, then closes it: each read keeps its own bytes.
TEST_F(PluginYieldTest, ReadsAndCloseFromInsideTheYieldOnThisStream) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  Set(stream, "Yield", Value::Boolean(true));
  std::string inner;
  bool done = false;
  host().SetYieldHook([&] {
    if (done) return;
    done = true;
    FMTestHoldAsync(false);
    inner = host().StringBytes(Call(stream, "Read", {Value::Integer(4)}).value);
    Close(stream);
  });
  FMTestHoldAsync(true);
  CallResult outer = Call(stream, "Read", {Value::Integer(4)});
  host().SetYieldHook(nullptr);
  ASSERT_TRUE(done);
  EXPECT_EQ(host().StringBytes(outer.value), "0123");
  EXPECT_EQ(inner, "4567");
  EXPECT_EQ(Lasterror(stream), 0);
}

TEST_F(PluginYieldTest, RefusedAsynchronousRequests) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  Set(stream, "Yield", Value::Boolean(true));
  ASSERT_EQ(FMTestFailCalls("PBReadForkAsync", 0, 1, ioErr), noErr);
  EXPECT_TRUE(Call(stream, "ReadBlock", {Value::Integer(4)}).value.isNil());
  EXPECT_EQ(Lasterror(stream), ioErr);
  ASSERT_EQ(FMTestFailCalls("PBWriteForkAsync", 0, 1, dskFulErr), noErr);
  Call(stream, "WriteLong", {Value::Integer(1)});
  EXPECT_EQ(Lasterror(stream), dskFulErr);
  EXPECT_EQ(ReadFile("f"), "0123456789");
}

TEST_F(PluginYieldTest, ARequestCompleteAtOnceCausesNoYield) {
  // A write on a read-only fork is refused before the request is queued, so
  // it is complete when the asynchronous call returns.
  WriteFile("f", "0123456789");
  Value stream = Open("f", false);
  Set(stream, "Yield", Value::Boolean(true));
  int before = host().yields();
  Write(stream, "ab");
  EXPECT_EQ(Lasterror(stream), wrPermErr);
  Call(stream, "WriteShort", {Value::Integer(7)});
  EXPECT_EQ(Lasterror(stream), wrPermErr);
  EXPECT_EQ(host().yields(), before) << "ioResult is looked at before the first yield";
  EXPECT_EQ(ReadFile("f"), "0123456789");
}

TEST_F(PluginYieldTest, WithoutAYieldEntryPointTheWaitGoesOn) {
  // The held request is let go only once the plugin has asked for the yield
  // entry point three times while it waits, so the read completes only if the
  // wait goes on and asks again in every round.
  int asked = 0;
  HostOptions options;
  options.withheld = {"REALYieldToRB"};
  options.onLookup = [&asked](std::string_view name) {
    if (name == "REALYieldToRB" && FMTestPendingAsync() > 0 && ++asked == 3) FMTestHoldAsync(false);
  };
  StartHost(options);
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  Set(stream, "Yield", Value::Boolean(true));

  FMTestHoldAsync(true);
  std::string bytes = Read(stream, 4);
  EXPECT_EQ(bytes, "0123");
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(host().yields(), 0);
}

}  // namespace
}  // namespace lbs_test
