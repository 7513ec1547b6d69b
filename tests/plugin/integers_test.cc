// "ReadByte", "ReadShort", "ReadLong" and their writing counterparts: the
// bytes in the fork for each byte order, and reads that meet the end.

#include "fm_testing.h"
#include "plugin_test.h"

namespace lbs_test {
namespace {

using PluginIntegers = PluginTest;

// One write and the fork it must leave. `bytes` is compared with the whole file, so its length
// also fixes how many bytes the method puts out: 4, 2 or 1.
struct WriteCase {
  const char *method;
  int32_t value;
  bool littleEndian;
  std::string bytes;
};

TEST_F(PluginIntegers, WritesInTheStreamsByteOrder) {
  // Values too wide for the method keep their low bytes: 0x12345 as a short is 23 45, and 256 as a
  // byte is 00. Expected bytes that contain a zero need the constructor with a length, because a
  // plain literal would end at the first zero.
  const WriteCase cases[] = {
      {"WriteLong", 1, false, std::string("\x00\x00\x00\x01", 4)},
      {"WriteLong", 1, true, std::string("\x01\x00\x00\x00", 4)},
      {"WriteLong", -2, false, "\xFF\xFF\xFF\xFE"},
      {"WriteShort", -2, false, "\xFF\xFE"},
      {"WriteShort", -2, true, "\xFE\xFF"},
      {"WriteShort", 0x12345, false, "\x23\x45"},
      {"WriteShort", -1, false, "\xFF\xFF"},
      {"WriteByte", -1, false, "\xFF"},
      {"WriteByte", 256, true, std::string("\x00", 1)},
      {"WriteByte", 0x1C3, false, "\xC3"},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.value) + (c.littleEndian ? " little" : " big"));
    // Create replaces the file of the previous case, so the comparison sees the bytes of this case
    // alone.
    Value stream = Create("f");
    Set(stream, "LittleEndian", Value::Boolean(c.littleEndian));
    Call(stream, c.method, {Value::Integer(c.value)});
    EXPECT_EQ(Lasterror(stream), 0);
    Close(stream);
    EXPECT_EQ(ReadFile("f"), c.bytes);
  }
}

struct ReadCase {
  const char *method;
  std::string bytes;
  bool littleEndian;
  int32_t value;
};

TEST_F(PluginIntegers, ReadsInTheStreamsByteOrder) {
  // Shorts and longs are signed, bytes are not: 80 00 read as a big-endian short is -32768, while
  // the byte 80 is 128. FF FE read as little-endian is 0xFEFF, which is -257.
  const ReadCase cases[] = {
      {"ReadLong", std::string("\x00\x00\x00\x01", 4), false, 1},
      {"ReadLong", std::string("\x01\x00\x00\x00", 4), true, 1},
      {"ReadLong", "\xFF\xFF\xFF\xFE", false, -2},
      {"ReadLong", std::string("\x80\x00\x00\x00", 4), false, INT32_MIN},
      {"ReadShort", "\xFF\xFE", false, -2},
      {"ReadShort", "\xFF\xFE", true, -257},
      {"ReadShort", "\x7F\xFF", false, 32767},
      {"ReadShort", std::string("\x80\x00", 2), false, -32768},
      {"ReadByte", "\x80", false, 128},
      {"ReadByte", "\xFF", true, 255},
  };
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.littleEndian ? " little" : " big"));
    WriteFile("f", c.bytes);
    Value stream = Open("f", false);
    Set(stream, "LittleEndian", Value::Boolean(c.littleEndian));
    EXPECT_EQ(Call(stream, c.method).value.integer(), c.value);
    EXPECT_EQ(Lasterror(stream), 0);
    EXPECT_EQ(Position(stream), static_cast<int64_t>(c.bytes.size()));
  }
}

// The first write comes before the property is set and gives 01 02, so a new stream is big-endian.
// Each change then affects only the writes after it.
TEST_F(PluginIntegers, ByteOrderIsReadAfreshByEveryCall) {
  Value stream = Create("f");
  Call(stream, "WriteShort", {Value::Integer(0x0102)});
  Set(stream, "LittleEndian", Value::Boolean(true));
  Call(stream, "WriteShort", {Value::Integer(0x0102)});
  Set(stream, "LittleEndian", Value::Boolean(false));
  Call(stream, "WriteShort", {Value::Integer(0x0102)});
  EXPECT_EQ(ReadFile("f"), "\x01\x02\x02\x01\x01\x02");
}

TEST_F(PluginIntegers, ReadsThatMeetTheEndGiveZero) {
  struct Case {
    const char *method;
    // Every fork is one byte too short for its read: 3 bytes for a long, 1 for a short, none for a
    // byte.
    std::string bytes;
  } cases[] = {{"ReadLong", "\x01\x02\x03"}, {"ReadShort", "\x01"}, {"ReadByte", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    WriteFile("f", c.bytes);
    Value stream = Open("f", false);
    EXPECT_EQ(Call(stream, c.method).value.integer(), 0);
    EXPECT_EQ(Lasterror(stream), eofErr);
    EXPECT_EQ(Position(stream), static_cast<int64_t>(c.bytes.size())) << "what arrived is consumed";
  }
}

TEST_F(PluginIntegers, WithoutAForkOrWhenRefused) {
  WriteFile("f", "\x01\x02\x03\x04");
  Value stream = Open("f", true);
  // The fault is set after Open, so it is ReadLong that meets it and passes the File Manager's
  // error on through Lasterror.
  ASSERT_EQ(FMTestFailCalls("PBReadForkSync", 0, 1, ioErr), noErr);
  EXPECT_EQ(Call(stream, "ReadLong").value.integer(), 0);
  EXPECT_EQ(Lasterror(stream), ioErr);
  ASSERT_EQ(FMTestFailCalls("PBWriteForkSync", 0, 1, dskFulErr), noErr);
  Call(stream, "WriteShort", {Value::Integer(7)});
  EXPECT_EQ(Lasterror(stream), dskFulErr);

  Close(stream);
  for (const char *method : {"ReadByte", "ReadShort", "ReadLong"}) {
    // Lasterror is cleared before each call, so that the -1 must come from this call and not from
    // the one before.
    Set(stream, "Lasterror", Value::Integer(0));
    EXPECT_EQ(Call(stream, method).value.integer(), 0) << method;
    EXPECT_EQ(Lasterror(stream), -1) << method;
  }
  for (const char *method : {"WriteByte", "WriteShort", "WriteLong"}) {
    Set(stream, "Lasterror", Value::Integer(0));
    Call(stream, method, {Value::Integer(9)});
    EXPECT_EQ(Lasterror(stream), -1) << method;
  }
  // This covers the refused WriteShort as well as the three writes on the closed stream: none of
  // them altered the fork.
  EXPECT_EQ(ReadFile("f"), "\x01\x02\x03\x04");
}

}  // namespace
}  // namespace lbs_test
