// The stream's lifecycle, properties and the methods that move no data:
// what each reports through "Lasterror", with and without a fork, and when
// the File Manager refuses.

#include <cstring>
#include <functional>

#include "fm_testing.h"
#include "plugin_test.h"

namespace lbs_test {
namespace {

// Typed as 64-bit so that products such as 5 * kGiB are computed without overflowing int.
constexpr int64_t kGiB = int64_t{1} << 30;

using PluginProperties = PluginTest;

TEST_F(PluginProperties, NewStreamsStartWithDefinedValues) {
  // Made by the host directly: no fork, nothing reported yet.
  Value bare = host().NewInstance("LargeBinaryStreamQZT");
  ASSERT_FALSE(bare.isNil());
  EXPECT_EQ(Lasterror(bare), 0);
  EXPECT_FALSE(Get(bare, "CanWrite").value.boolean());
  EXPECT_FALSE(Get(bare, "LittleEndian").value.boolean());
  EXPECT_FALSE(Get(bare, "Yield").value.boolean());
  // Flush is the probe for a missing fork: it reports -1, whereas the properties read above left
  // Lasterror at 0.
  Call(bare, "Flush");
  EXPECT_EQ(Lasterror(bare), -1) << "a fresh instance has no fork";

  // Made by an opening function: LittleEndian false, Lasterror untouched.
  WriteFile("f", "x");
  Value opened = Open("f", true);
  EXPECT_FALSE(Get(opened, "LittleEndian").value.boolean());
  EXPECT_FALSE(Get(opened, "Yield").value.boolean());
  EXPECT_EQ(Lasterror(opened), 0);
}

// Tells a forgotten fork from a held one by two signs together: another Close reports 0 because
// there is nothing to close, and Flush reports -1.
TEST_F(PluginProperties, CloseForgetsTheForkEvenWhenClosingFails) {
  WriteFile("f", "x");
  Value stream = Open("f", true);
  Close(stream);
  EXPECT_EQ(Lasterror(stream), 0);
  Close(stream);
  EXPECT_EQ(Lasterror(stream), 0) << "a second Close has no fork to close";
  Call(stream, "Flush");
  EXPECT_EQ(Lasterror(stream), -1) << "Flush without a fork";

  Value failing = Open("f", true);
  // Makes the next FSCloseFork fail once with ioErr. The second Close would succeed even with the
  // fork still held, so the Flush at the end is what shows that it is gone.
  ASSERT_EQ(FMTestFailCalls("FSCloseFork", 0, 1, ioErr), noErr);
  Close(failing);
  EXPECT_EQ(Lasterror(failing), ioErr);
  Close(failing);
  EXPECT_EQ(Lasterror(failing), 0) << "the fork whose closing failed is forgotten";
  Call(failing, "Flush");
  EXPECT_EQ(Lasterror(failing), -1);
}

TEST_F(PluginProperties, WithoutAForkTheFileManagerAnswersForReferenceZero) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  Close(stream);
  SInt64 ignored = 0;
  const OSErr answer = FSGetForkSize(0, &ignored);
  // Guards the comparisons below: if reference 0 were accepted, they would only compare one
  // success with another.
  ASSERT_NE(answer, noErr);

  // The expected errors are asked of the File Manager at run time rather than written as
  // constants. The value returned beside an error is 0.
  EXPECT_EQ(Length(stream), 0);
  EXPECT_EQ(Lasterror(stream), answer);
  EXPECT_EQ(Position(stream), 0);
  EXPECT_EQ(Lasterror(stream), FSGetForkPosition(0, &ignored));
  EXPECT_TRUE(Get(stream, "EOF").value.boolean()) << "a failed query counts as the end";
  FSForkInfo info{};
  EXPECT_EQ(Lasterror(stream), FSGetForkCBInfo(0, 0, nullptr, nullptr, &info, nullptr, nullptr));
  EXPECT_EQ(Call(stream, "Allocate", {Value::Int64(10), Value::Integer(0)}).value.int64(), 0);
  UInt64 actual = 0;
  EXPECT_EQ(Lasterror(stream), FSAllocateFork(0, 0, fsAtMark, 0, 10, &actual))
      << "Allocate reaches the File Manager even without a fork";
}

// The lengths sit around the 32-bit limits: 0x7FFFFFFF is the largest signed value, 0x80000000 the
// first beyond it, and 5 GiB + 3 cut to 32 bits would come back as 1 GiB + 3. The last one, 17,
// also shows that a file can shrink.
TEST_F(PluginProperties, LengthTakesEverySignedLength) {
  Value stream = Create("f");
  struct Case {
    int64_t length;
  } cases[] = {{0x7FFFFFFF}, {0x80000000}, {5 * kGiB + 3}, {17}};
  for (const Case &c : cases) {
    Set(stream, "Length", Value::Int64(c.length));
    EXPECT_EQ(Lasterror(stream), 0) << c.length;
    EXPECT_EQ(Length(stream), c.length);
  }
  EXPECT_EQ(std::filesystem::file_size(PathOf("f")), 17u);

  // A negative length goes to the File Manager, which has the last word.
  FSRef ref;
  FSIORefNum own = 0;
  HFSUniStr255 dataFork;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(PathOf("f").c_str()), &ref, nullptr), noErr);
  ASSERT_EQ(FSGetDataForkName(&dataFork), noErr);
  ASSERT_EQ(FSOpenFork(&ref, dataFork.length, dataFork.unicode, fsRdWrPerm, &own), noErr);
  // The refusal is obtained through a second fork on the same file, so the test does not depend on
  // a particular error code.
  const OSErr refusal = FSSetForkSize(own, fsFromStart, -1);
  // Closed before the assertion that follows, which would otherwise leave the function with the
  // fork open and upset the count in TearDown.
  EXPECT_EQ(FSCloseFork(own), noErr);
  ASSERT_NE(refusal, noErr);
  Set(stream, "Length", Value::Int64(-1));
  EXPECT_EQ(Lasterror(stream), refusal);
  // The refused call must leave the length from the last case.
  EXPECT_EQ(Length(stream), 17);
}

TEST_F(PluginProperties, PositionAndEndOfFile) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", false);
  // Offset 9 is the last byte of ten and still readable; offset 10 equals the length, which is
  // where EOF turns true.
  SetPosition(stream, 9);
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_FALSE(Get(stream, "EOF").value.boolean()) << "one before the end";
  SetPosition(stream, 10);
  EXPECT_TRUE(Get(stream, "EOF").value.boolean()) << "at the end";
  EXPECT_EQ(Lasterror(stream), 0);

  Value large = Create("large");
  Set(large, "Length", Value::Int64(6 * kGiB));
  // Cut to 32 bits this position would read back as 1 GiB + 1. It lies below the 6 GiB length, so
  // EOF stays false.
  SetPosition(large, 5 * kGiB + 1);
  EXPECT_EQ(Lasterror(large), 0);
  EXPECT_EQ(Position(large), 5 * kGiB + 1);
  EXPECT_FALSE(Get(large, "EOF").value.boolean());
}

TEST_F(PluginProperties, AllocatePassesOnlyTheThreeAllocationFlags) {
  // The File Manager refuses any flag above the lowest three.
  struct Case {
    int32_t flags;
  } cases[] = {{0}, {0xFF}, {8}, {-1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    Value stream = Create("f");
    int64_t actual = Call(stream, "Allocate", {Value::Int64(4096), Value::Integer(c.flags)}).value.int64();
    EXPECT_EQ(Lasterror(stream), 0);
    // The File Manager may allocate more than was asked for, so only the lower bound is fixed.
    EXPECT_GE(actual, 4096);
    EXPECT_EQ(Length(stream), 0) << "allocation does not change the length";
  }
}

TEST_F(PluginProperties, FileManagerRefusals) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  // Position 4 is what the refused move to 8 has to leave in place.
  SetPosition(stream, 4);
  // Each row names the File Manager call to fail, the plugin operation that reaches it and what
  // must still hold afterwards. The rows share one stream, so a refusal must also leave it usable
  // for the next row.
  struct Case {
    const char *call;
    std::function<void()> operation;
    std::function<void()> afterwards;
  } cases[] = {
      {"FSGetForkSize", [&] { EXPECT_EQ(Length(stream), 0); }, [] {}},
      {"FSGetForkPosition", [&] { EXPECT_EQ(Position(stream), 0); }, [] {}},
      {"FSSetForkSize", [&] { Set(stream, "Length", Value::Int64(3)); },
       [&] { EXPECT_EQ(std::filesystem::file_size(PathOf("f")), 10u); }},
      {"FSSetForkPosition", [&] { SetPosition(stream, 8); }, [&] { EXPECT_EQ(Position(stream), 4); }},
      {"FSGetForkCBInfo", [&] { EXPECT_TRUE(Get(stream, "EOF").value.boolean()); }, [] {}},
      {"FSAllocateFork",
       [&] {
         EXPECT_EQ(Call(stream, "Allocate", {Value::Int64(100), Value::Integer(0)}).value.int64(), 0);
       },
       [] {}},
      {"FSFlushFork", [&] { Call(stream, "Flush"); }, [] {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    // One failure only: the operation uses it up, and the queries in afterwards reach the real
    // File Manager.
    ASSERT_EQ(FMTestFailCalls(c.call, 0, 1, ioErr), noErr);
    c.operation();
    // Read before afterwards runs, because a Position query there reports its own result through
    // Lasterror.
    EXPECT_EQ(Lasterror(stream), ioErr);
    c.afterwards();
  }
}

TEST_F(PluginProperties, MethodsWithoutEffect) {
  WriteFile("f", "x");
  Value stream = Open("f", true);
  // The arguments go in as nonzero values and are read back from the result, so the zeros below
  // were written by the call.
  CallResult geometry =
      Call(stream, "QueryDiskGeometry",
           {Value::Int64(99), Value::Integer(1), Value::Integer(2), Value::Integer(3), Value::Integer(4)});
  EXPECT_FALSE(geometry.value.boolean());
  ASSERT_EQ(geometry.args.size(), 5u);
  EXPECT_EQ(geometry.args[0].int64(), 0);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(geometry.args[i].integer(), 0) << i;
  EXPECT_EQ(Lasterror(stream), -1);

  for (const char *method : {"LockFileExclusive", "UnlockFileExclusive"}) {
    // The previous call left -1 behind; without this reset the check below would pass even if the
    // method reported nothing.
    Set(stream, "Lasterror", Value::Integer(0));
    EXPECT_FALSE(Call(stream, method).value.boolean()) << method;
    EXPECT_EQ(Lasterror(stream), -1) << method;
  }
}

TEST_F(PluginProperties, SettingsLeaveLasterrorAsItWas) {
  WriteFile("f", "x");
  Value stream = Open("f", true);
  // A value that none of the accesses below would report, so any write to Lasterror shows.
  Set(stream, "Lasterror", Value::Integer(1234));
  // The host reads and writes Lasterror at byte 4 of the instance data.
  const auto *data = static_cast<const uint8_t *>(host().InstanceData(stream, "LargeBinaryStreamQZT"));
  int32_t stored = 0;
  // Copied with memcpy because a byte pointer into the instance data promises neither alignment
  // nor type to a direct int32_t read.
  std::memcpy(&stored, data + 4, sizeof stored);
  EXPECT_EQ(stored, 1234);

  Get(stream, "CanWrite");
  Get(stream, "LittleEndian");
  Set(stream, "LittleEndian", Value::Boolean(true));
  Get(stream, "Yield");
  Set(stream, "Yield", Value::Boolean(true));
  Set(stream, "Yield", Value::Boolean(false));
  EXPECT_EQ(Lasterror(stream), 1234);
  EXPECT_TRUE(Get(stream, "LittleEndian").value.boolean());
}

TEST_F(PluginProperties, CanWriteAndEOFAreReadOnly) {
  WriteFile("f", "x");
  Value stream = Open("f", true);
  // Goes to the host directly: the fixture's Set would count the expected error as a failure.
  EXPECT_NE(host().Set(stream, "CanWrite", Value::Boolean(false)).error, "");
  EXPECT_NE(host().Set(stream, "EOF", Value::Boolean(false)).error, "");
  EXPECT_TRUE(Get(stream, "CanWrite").value.boolean());
}

}  // namespace
}  // namespace lbs_test
