// "ReadBlock", "WriteBlock", "Read" and "Write": bytes, results and
// "Lasterror" on every path, with the host and the File Manager failing
// where they can.

#include <sys/resource.h>

#include <functional>

#include "child_process.h"
#include "fm_testing.h"
#include "plugin_test.h"

namespace lbs_test {
namespace {

using PluginTransfers = PluginTest;

constexpr int32_t kUnchanged = 77;  // a Lasterror no operation produces

// Reads of zero or fewer bytes return nil and leave Lasterror alone, whereas a write of zero bytes
// sets it to 0. The marker value is what makes the two cases distinguishable.
TEST_F(PluginTransfers, CountsBelowOneReadNothing) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  struct Case {
    const char *method;
    int32_t count;
  } cases[] = {{"ReadBlock", 0}, {"ReadBlock", -5}, {"Read", 0}, {"Read", -5}};
  for (const Case &c : cases) {
    Set(stream, "Lasterror", Value::Integer(kUnchanged));
    EXPECT_TRUE(Call(stream, c.method, {Value::Integer(c.count)}).value.isNil()) << c.method;
    EXPECT_EQ(Lasterror(stream), kUnchanged) << c.method << " " << c.count;
  }
  EXPECT_EQ(Position(stream), 0);

  Set(stream, "Lasterror", Value::Integer(kUnchanged));
  Call(stream, "WriteBlock", {Block("abc"), Value::Integer(0)});
  EXPECT_EQ(Lasterror(stream), 0) << "an empty write succeeds";
  EXPECT_EQ(ReadFile("f"), "0123456789");
}

TEST_F(PluginTransfers, ShortReadGivesWhatThereWasThenNil) {
  WriteFile("f", std::string(130, 'z'));
  Value stream = Open("f", false);
  // 30 bytes remain of the 100 asked for. They are returned together with eofErr, so that error
  // does not mean an empty result; only the next read, which starts at the end, gives nil.
  SetPosition(stream, 100);
  EXPECT_EQ(Read(stream, 100), std::string(30, 'z'));
  EXPECT_EQ(Lasterror(stream), eofErr);
  EXPECT_EQ(Position(stream), 130);
  EXPECT_TRUE(Call(stream, "ReadBlock", {Value::Integer(100)}).value.isNil());
  EXPECT_EQ(Lasterror(stream), eofErr);

  // Leaves 4 of 130 bytes, so the string version meets the same short read.
  SetPosition(stream, 126);
  CallResult text = Call(stream, "Read", {Value::Integer(10)});
  EXPECT_EQ(host().StringBytes(text.value), "zzzz");
  EXPECT_EQ(Lasterror(stream), eofErr);
  EXPECT_TRUE(Call(stream, "Read", {Value::Integer(10)}).value.isNil());
}

TEST_F(PluginTransfers, ReadStringEncodingFollowsTheBytes) {
  // A string is marked ASCII when all its bytes are below 0x80 and unknown otherwise, even if they
  // form valid UTF-8. 0x7F and 0x80 test the border, and the last row hides the one high byte at
  // the end of 70000. One literal is split before the B because a hex escape would take it as
  // another digit.
  struct Case {
    std::string bytes;
    uint32_t encoding;
  } cases[] = {
      {"ABCD", kREALTextEncodingASCII},
      {"A\xC3\xA9"
       "B",
       kREALTextEncodingUnknown},
      {std::string("\x00\x7F", 2), kREALTextEncodingASCII},
      {"\x80", kREALTextEncodingUnknown},
      {std::string(70000, 'a'), kREALTextEncodingASCII},
      {std::string(69999, 'a') + "\x80", kREALTextEncodingUnknown},
  };
  for (const Case &c : cases) {
    WriteFile("f", c.bytes);
    Value stream = Open("f", false);
    CallResult text = Call(stream, "Read", {Value::Integer(static_cast<int32_t>(c.bytes.size()))});
    EXPECT_EQ(host().StringBytes(text.value), c.bytes) << "never converted";
    EXPECT_EQ(host().StringEncoding(text.value), c.encoding)
        << c.bytes.substr(0, 8) << ", " << c.bytes.size() << " bytes";
    EXPECT_EQ(Lasterror(stream), 0);
  }
}

TEST_F(PluginTransfers, ReadsOfEverySizeOnOneStream) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  WriteFile("f", bytes);
  Value stream = Open("f", false);
  size_t at = 0;
  // The counts grow and shrink to show that nothing of an earlier, larger read leaks into a later
  // one. They add up to 79109 of 100000 bytes, so none is short, and the running alphabet reveals
  // a shift by one byte.
  for (int32_t count : {10, 5000, 70000, 3, 4096}) {
    CallResult text = Call(stream, "Read", {Value::Integer(count)});
    EXPECT_EQ(host().StringBytes(text.value), bytes.substr(at, static_cast<size_t>(count))) << count;
    at += static_cast<size_t>(count);
  }
}

TEST_F(PluginTransfers, WriteStrings) {
  Value stream = Create("f");
  Call(stream, "Write", {Text("plain ")});
  // In MacRoman these bytes are other letters than in UTF-8; they must reach the file unconverted,
  // like the bytes of unknown encoding below.
  Call(stream, "Write", {Text("\xE9t\xE9", kREALTextEncodingMacRoman)});
  Call(stream, "Write", {Text("\x01\xFF", kREALTextEncodingUnknown)});
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(ReadFile("f"), "plain \xE9t\xE9\x01\xFF") << "the bytes as the string holds them";

  // Marked again so that the 0 below comes from the empty write and not from the writes before it.
  Set(stream, "Lasterror", Value::Integer(kUnchanged));
  Call(stream, "Write", {Text("")});
  EXPECT_EQ(Lasterror(stream), 0);
  Set(stream, "Lasterror", Value::Integer(kUnchanged));
  Call(stream, "Write", {Value()});
  EXPECT_EQ(Lasterror(stream), 0) << "a nil string writes nothing, successfully";

  Close(stream);
  // With the fork closed, an empty string still succeeds while a single byte reports -1: the
  // length is looked at before the fork.
  Call(stream, "Write", {Text("")});
  EXPECT_EQ(Lasterror(stream), 0) << "an empty write needs no fork";
  Call(stream, "Write", {Text("x")});
  EXPECT_EQ(Lasterror(stream), -1);
  EXPECT_EQ(ReadFile("f"), "plain \xE9t\xE9\x01\xFF");
}

TEST_F(PluginTransfers, WithoutAForkNothingMoves) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  Close(stream);
  // Here -1 comes from the plugin itself, unlike Length and Position, which pass on the File
  // Manager's answer for reference 0.
  EXPECT_TRUE(Call(stream, "ReadBlock", {Value::Integer(4)}).value.isNil());
  EXPECT_EQ(Lasterror(stream), -1);
  EXPECT_TRUE(Call(stream, "Read", {Value::Integer(4)}).value.isNil());
  EXPECT_EQ(Lasterror(stream), -1);
  Call(stream, "WriteBlock", {Block("abcd"), Value::Integer(4)});
  EXPECT_EQ(Lasterror(stream), -1);
}

TEST_F(PluginTransfers, NilOrUnreachableMemoryblockRaises) {
  Value stream = Create("f");
  Set(stream, "Lasterror", Value::Integer(kUnchanged));
  // A nil block is an error of the host program, so it is raised as an exception and Lasterror
  // keeps the marker.
  CallResult nilBlock = Call(stream, "WriteBlock", {Value(), Value::Integer(10)});
  ASSERT_TRUE(nilBlock.exception);
  EXPECT_EQ(nilBlock.exception->className, "NilObjectException");
  EXPECT_EQ(nilBlock.exception->message, "data memoryblock is nil");
  EXPECT_EQ(nilBlock.exception->errorNumber, 0);
  EXPECT_EQ(Lasterror(stream), kUnchanged);

  Value block = Block("abcdefghij");
  // The block exists but its address is refused once; the plugin raises the same exception as for
  // nil and writes nothing.
  ASSERT_TRUE(host().FailCalls("memoryBlockGetPtr", 0, 1));
  CallResult unreachable = Call(stream, "WriteBlock", {block, Value::Integer(10)});
  ASSERT_TRUE(unreachable.exception);
  EXPECT_EQ(unreachable.exception->className, "NilObjectException");
  EXPECT_EQ(unreachable.exception->message, "data memoryblock is nil");
  EXPECT_EQ(Lasterror(stream), kUnchanged);
  EXPECT_EQ(ReadFile("f"), "");
}

TEST_F(PluginTransfers, WriteBlockNeverReadsPastTheBlock) {
  Value stream = Create("f");
  Value block = Block("abcd");
  // The block holds 4 bytes: a count of 5 is refused whole, not cut to 4. A count of 4 is the
  // limit, and 2 writes just the start, which gives "abcd" and then "ab".
  Call(stream, "WriteBlock", {block, Value::Integer(5)});
  EXPECT_EQ(Lasterror(stream), -1) << "a count beyond the block is refused";
  EXPECT_EQ(ReadFile("f"), "");
  Call(stream, "WriteBlock", {block, Value::Integer(4)});
  EXPECT_EQ(Lasterror(stream), 0);
  Call(stream, "WriteBlock", {block, Value::Integer(2)});
  EXPECT_EQ(ReadFile("f"), "abcdab");
}

TEST_F(PluginTransfers, WriteBlockTakesTheCountOnTrustWithoutASize) {
  HostOptions options;
  // Without this entry point the plugin cannot compare the count with the block, so the test keeps
  // the count of 3 within the 4 bytes.
  options.withheld = {"memoryBlockGetSize"};
  StartHost(options);
  Value stream = Create("f");
  Call(stream, "WriteBlock", {Block("abcd"), Value::Integer(3)});
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(ReadFile("f"), "abc");
}

TEST_F(PluginTransfers, MemoryblockThatCannotBeMadeRaisesOutOfMemory) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", false);
  // The 5 bytes asked for are all there, so the read succeeds and only the block for them fails.
  // Lasterror reports the read, the exception the allocation.
  ASSERT_TRUE(host().FailCalls("newMemoryBlock", 0, 1));
  CallResult result = Call(stream, "ReadBlock", {Value::Integer(5)});
  EXPECT_TRUE(result.value.isNil());
  ASSERT_TRUE(result.exception);
  EXPECT_EQ(result.exception->className, "OutOfMemoryException");
  EXPECT_EQ(result.exception->message, "Failed to allocate a memoryblock with 5 bytes in size.");
  EXPECT_EQ(result.exception->errorNumber, 0);
  EXPECT_EQ(Lasterror(stream), 0) << "the read's result";
  EXPECT_EQ(Position(stream), 5) << "the bytes were read all the same";
}

// A short read into a memoryblock of the count asked for hands out one of the
// bytes read; the host may refuse either block.
TEST_F(PluginTransfers, ShortReadWithMemoryblocksRefused) {
  // The z's begin at the starting position, so an a in the result would show a read from the wrong
  // place.
  WriteFile("f", std::string(100, 'a') + std::string(30, 'z'));
  // skip is how many newMemoryBlock calls go through before count of them fail. The first call is
  // for the 100 bytes asked for, the second for the 30 read. Refusing the first alone does no
  // harm, because the second block can still be made; refusing the second leaves nothing to hand
  // out.
  struct Case {
    const char *refused;
    int skip;
    int count;
    bool handsOutBlock;
  } cases[] = {
      {"none", 0, 0, true},
      {"the block of the count", 0, 1, true},
      {"the block of the bytes read", 1, 1, false},
      {"both", 0, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.refused);
    Value stream = Open("f", false);
    SetPosition(stream, 100);
    // The first row arms nothing and shows the ordinary short read.
    if (c.count > 0) {
      ASSERT_TRUE(host().FailCalls("newMemoryBlock", c.skip, c.count));
    }
    CallResult result = Call(stream, "ReadBlock", {Value::Integer(100)});
    if (c.handsOutBlock) {
      EXPECT_EQ(BlockBytes(result.value), std::string(30, 'z')) << "exactly the bytes read";
      EXPECT_FALSE(result.exception);
    } else {
      EXPECT_TRUE(result.value.isNil());
      ASSERT_TRUE(result.exception);
      EXPECT_EQ(result.exception->className, "OutOfMemoryException");
      // The size named is that of the bytes read, even where the block of 100 was refused as well.
      EXPECT_EQ(result.exception->message, "Failed to allocate a memoryblock with 30 bytes in size.");
    }
    EXPECT_EQ(Lasterror(stream), eofErr);
    EXPECT_EQ(Position(stream), 130);
  }
}

// Above 16 MiB the read goes through the stream's buffer: a huge count asking
// for "the rest" has the host make only the block of the bytes read.
TEST_F(PluginTransfers, HugeCountsMakeOnlyTheBlockOfTheBytesRead) {
  // 17 MiB and 3 bytes, so a full read is above the 16 MiB limit and a read from 17 MiB on finds
  // only "end".
  const std::string bytes = std::string(17 << 20, 'q') + "end";
  WriteFile("f", bytes);
  Value stream = Open("f", false);
  SetPosition(stream, 17 << 20);
  // The counter runs for the whole life of the host, so the check below uses the difference.
  int before = host().calls("newMemoryBlock");
  // Asks for 1 GiB with 3 bytes left. A block of the full count would show up as a second
  // newMemoryBlock call.
  EXPECT_EQ(Read(stream, 1 << 30), "end");
  EXPECT_EQ(Lasterror(stream), eofErr);
  EXPECT_EQ(host().calls("newMemoryBlock"), before + 1) << "no block of the count";

  SetPosition(stream, 0);
  const int32_t all = static_cast<int32_t>(bytes.size());
  // The same path with nothing missing: all 17825795 bytes arrive and Lasterror is 0 instead of
  // eofErr.
  EXPECT_EQ(Read(stream, all), bytes) << "a full read of a count above 16 MiB";
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(Position(stream), all);
}

TEST_F(PluginTransfers, MemoryblockWhoseBytesCannotBeReachedGivesNil) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", false);
  // 3 bytes remain of the 5 asked for, so eofErr is the result of the read and is kept although no
  // block comes back.
  SetPosition(stream, 7);
  ASSERT_TRUE(host().FailCalls("memoryBlockGetPtr", 0, 1));
  CallResult result = Call(stream, "ReadBlock", {Value::Integer(5)});
  EXPECT_TRUE(result.value.isNil());
  EXPECT_FALSE(result.exception) << "nothing is raised";
  EXPECT_EQ(Lasterror(stream), eofErr);
  // The block was made before its address was refused. Without this unlock it would stay alive in
  // the host, which the accounting in Call would report too.
  EXPECT_EQ(host().calls("REALUnlockObject"), 1) << "the block made is given back";
}

TEST_F(PluginTransfers, HostWithoutMemoryblocksRaisesOutOfMemory) {
  HostOptions options;
  options.withheld = {"newMemoryBlock"};
  StartHost(options);
  WriteFile("f", "0123456789");
  Value stream = Open("f", false);
  CallResult result = Call(stream, "ReadBlock", {Value::Integer(64)});
  ASSERT_TRUE(result.exception);
  // 64 bytes were asked for and 10 were there; the exception names the 10.
  EXPECT_EQ(result.exception->message, "Failed to allocate a memoryblock with 10 bytes in size.");
  EXPECT_EQ(Lasterror(stream), eofErr);
}

TEST_F(PluginTransfers, StringThatCannotBeBuiltGivesNil) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", false);
  // Fails once: the first Read has already taken bytes 0 to 3 from the file when the string cannot
  // be built. The position is not moved back, so the next Read starts at byte 4.
  ASSERT_TRUE(host().FailCalls("REALBuildString", 0, 1));
  CallResult result = Call(stream, "Read", {Value::Integer(4)});
  EXPECT_TRUE(result.value.isNil());
  EXPECT_FALSE(result.exception);
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(host().StringBytes(Call(stream, "Read", {Value::Integer(4)}).value), "4567");
}

TEST_F(PluginTransfers, FileManagerRefusesTransfers) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", true);
  struct Case {
    const char *call;
    const char *method;
  } cases[] = {{"PBReadForkSync", "ReadBlock"}, {"PBReadForkSync", "Read"}};
  for (const Case &c : cases) {
    ASSERT_EQ(FMTestFailCalls(c.call, 0, 1, ioErr), noErr);
    EXPECT_TRUE(Call(stream, c.method, {Value::Integer(4)}).value.isNil()) << c.method;
    EXPECT_EQ(Lasterror(stream), ioErr) << c.method;
  }
  // Two failures, one for each of the two writes below.
  ASSERT_EQ(FMTestFailCalls("PBWriteForkSync", 0, 2, wPrErr), noErr);
  Write(stream, "abcd");
  EXPECT_EQ(Lasterror(stream), wPrErr);
  Call(stream, "Write", {Text("abcd")});
  EXPECT_EQ(Lasterror(stream), wPrErr);
  // A refused write must leave the file's bytes alone.
  EXPECT_EQ(ReadFile("f"), "0123456789");
}

TEST_F(PluginTransfers, ReadOnlyStreamRefusesWrites) {
  WriteFile("f", "0123456789");
  Value stream = Open("f", false);
  Write(stream, "abcd");
  // This stream was opened without write permission, so the error is the permission error and not
  // the -1 of a stream without a fork.
  EXPECT_EQ(Lasterror(stream), wrPermErr);
  EXPECT_EQ(ReadFile("f"), "0123456789");
}

// Hosts after 2013.0 hand out string bytes through "PluginGetStringData";
// older ones have the string locked and its record read directly.
TEST_F(PluginTransfers, WriteReachesStringBytesByHostVersion) {
  struct Case {
    double version;
    bool throughStringData;
  } cases[] = {{2013.0, false}, {2013.01, true}, {2012.5, false}, {2013.03, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    HostOptions options;
    options.version = c.version;
    // Each case gets a host of its own. The stream of the previous round went out of scope at the
    // end of the loop body, as StartHost requires.
    StartHost(options);
    Value stream = Create("f");
    // Counted after Create, which takes strings too, so that the comparison below concerns Write
    // alone.
    int dataBefore = host().calls("PluginGetStringData");
    int locksBefore = host().calls("REALLockString");
    Call(stream, "Write", {Text("caf\xC3\xA9")});
    EXPECT_EQ(Lasterror(stream), 0);
    // Exactly one of the two routes may be used: the first must have been called on newer hosts
    // and the second on older ones.
    EXPECT_EQ(host().calls("PluginGetStringData") > dataBefore, c.throughStringData);
    EXPECT_EQ(host().calls("REALLockString") > locksBefore, !c.throughStringData);
    Close(stream);
    EXPECT_EQ(ReadFile("f"), "caf\xC3\xA9");
  }
}

TEST_F(PluginTransfers, WritesPastTheFileSizeLimitReportADiskFull) {
  // The limit (ulimit -f) is lowered in a child, which the system would end
  // with SIGXFSZ; each write keeps the bytes that fit.
  const std::string tooLong = "0123456789ABCDEF";
  // The arguments come from functions so that the values are made inside the loop and are released
  // with each round.
  struct Case {
    const char *method;
    std::function<std::vector<Value>()> args;
  } cases[] = {
      {"Write", [&] { return std::vector<Value>{Text(tooLong)}; }},
      {"WriteBlock",
       [&] {
         return std::vector<Value>{Block(tooLong), Value::Integer(16)};
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    Value stream = Create("f");
    // Built in the parent, before the limit is lowered, so the child only has to write.
    std::vector<Value> args = c.args();
    // The child reports through its return value: 2 if the limit cannot be set, 1 for a wrong
    // result and 0 for the expected one.
    int status = lbs_testing::RunInChild([&] {
      rlimit limit;
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      // Only the soft limit changes, and only in the child; the parent goes on to create files
      // without it. Of the 16 bytes, 10 fit.
      limit.rlim_cur = 10;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      host().Call(stream, c.method, args);
      // Lasterror is compared first, since the Position query reports through it as well; && keeps
      // that order.
      return Lasterror(stream) == dskFulErr && Position(stream) == 10 ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "1: not a disk full at 10 bytes; 128 + the signal that ended the child";
    EXPECT_EQ(ReadFile("f"), "0123456789");
    Close(stream);
  }
}

TEST_F(PluginTransfers, WriteFreesTheHostsBlockOnAHostWithoutDisposal) {
  // Such a host hands each "PluginGetStringData" block over to the plugin;
  // kept, 64 writes of 256 KiB would hold 16 MiB.
  HostOptions options;
  options.withheld = {"PluginDisposeStringData"};
  StartHost(options);
  const std::string chunk(256 * 1024, 'x');
  Value stream = Create("f");
  // One string serves all 64 writes, so the test's own values add nothing to the heap while it is
  // measured.
  Value text = Text(chunk);
  // Taken once the stream and the string exist, which leaves only what the writes keep.
  int64_t before = hostemu::Host::HeapBytesInUse();
  for (int i = 0; i < 64; ++i) Call(stream, "Write", {text});
  int64_t grown = hostemu::Host::HeapBytesInUse() - before;
  EXPECT_EQ(Lasterror(stream), 0);
  // Without this check the test would also pass if the plugin had reached the bytes by another
  // route.
  EXPECT_GT(host().calls("PluginGetStringData"), 0);
  // The 1 MiB allowed leaves room for buffers but is far below the 16 MiB that kept blocks would
  // add up to.
  EXPECT_LT(grown, int64_t{1024 * 1024});
  Close(stream);
  EXPECT_EQ(ReadFile("f").size(), 64 * chunk.size());
}

TEST_F(PluginTransfers, WriteWithoutStringDataEntryPoints) {
  // A newer host lacking "PluginGetStringData" falls back on its older
  // facilities; one lacking those as well writes nothing, successfully.
  HostOptions older;
  older.withheld = {"PluginGetStringData", "PluginDisposeStringData"};
  StartHost(older);
  {
    // The inner scope ends this stream before the next StartHost, which expects the old host to
    // hold no values.
    Value stream = Create("f");
    Call(stream, "Write", {Text("abc")});
    EXPECT_EQ(Lasterror(stream), 0);
    EXPECT_EQ(ReadFile("f"), "abc");
  }

  HostOptions bare;
  bare.withheld = {"PluginGetStringData", "StringGetCString"};
  StartHost(bare);
  Value other = Create("g");
  Call(other, "Write", {Text("abc")});
  // With no way to reach the bytes, the string is treated like an empty one: Lasterror is 0 and
  // the file stays empty.
  EXPECT_EQ(Lasterror(other), 0);
  EXPECT_EQ(ReadFile("g"), "");
}

}  // namespace
}  // namespace lbs_test
