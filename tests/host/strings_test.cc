// Host strings as the plugin reaches them: the string record, locks,
// encodings and conversions, string-data records, and the older accessors.
#include <cstring>

#include "case_name.h"
#include "support.h"

namespace hostemu::testing {
namespace {

// The handle of a value in the type the entry points take. It adds no reference, so the Value must
// live until the call is over; a temporary inside the call's own argument list does.
REALstring H(const Value &v) { return static_cast<REALstring>(v.handle()); }

TEST(Strings, BuildStringCopiesTheBytesIntoTheRecordThePluginReads) {
  Host host;
  // The zero byte in the middle shows that the length given counts and the text is not cut at the
  // first zero.
  char bytes[] = {'a', '\0', 'b', 'c'};
  REALstring s = Entry<REALBuildStringProc>("REALBuildString")(bytes, 4);
  ASSERT_NE(s, nullptr);
  // Changed after the call: had the record kept a pointer to this buffer, the text below would
  // start with 'z'.
  bytes[0] = 'z';
  auto *record = reinterpret_cast<const REALstringRecord *>(s);
  EXPECT_EQ(record->length, 4);
  // The text starts at storage[1], not at storage[0]. For four bytes it fills 1 to 4, which puts
  // the closing zero at storage[5].
  EXPECT_EQ(std::string(record->storage + 1, 4), std::string("a\0bc", 4));
  EXPECT_EQ(record->storage[5], '\0') << "a zero byte follows the text";
  EXPECT_EQ(Entry<REALGetStringEncodingProc>("REALGetStringEncoding")(s), kREALTextEncodingUnknown);
  Entry<REALSetStringEncodingProc>("REALSetStringEncoding")(s, kREALTextEncodingASCII);
  EXPECT_EQ(Entry<REALGetStringEncodingProc>("REALGetStringEncoding")(s), kREALTextEncodingASCII);
  EXPECT_EQ(host.Live().strings, 1);
  // Building a string hands its one reference to the plugin, and unlocking gives that up. No lock
  // was taken before, yet this is no fault, and the string is gone.
  Entry<REALUnlockStringProc>("REALUnlockString")(s);
  EXPECT_EQ(host.Live().strings, 0);
  // Adopt takes over the reference the call returns, so no unlock follows. A null pointer with
  // length 0 makes a real, empty string; a negative length makes none.
  Value empty = Value::Adopt(Kind::String, Entry<REALBuildStringProc>("REALBuildString")(nullptr, 0));
  EXPECT_EQ(reinterpret_cast<const REALstringRecord *>(empty.handle())->length, 0);
  EXPECT_EQ(Entry<REALBuildStringProc>("REALBuildString")("x", -1), nullptr);
}

TEST(Strings, ALockHoldsAReferenceAndTheFirstUnlockGivesItBack) {
  Host host;
  Value s = host.NewString("held");
  auto lock = Entry<REALLockStringProc>("REALLockString");
  auto unlock = Entry<REALUnlockStringProc>("REALUnlockString");
  // Locks are counted, not just noted: two locks on one string need two unlocks. The test's own
  // Value keeps the string alive throughout, so its bytes can still be read at the end.
  lock(H(s));
  lock(H(s));
  EXPECT_EQ(host.Live().stringLocks, 2);
  unlock(H(s));
  EXPECT_EQ(host.Live().stringLocks, 1);
  unlock(H(s));
  EXPECT_EQ(host.Live().stringLocks, 0);
  EXPECT_EQ(host.StringBytes(s), "held");
  EXPECT_TRUE(host.faults().empty());
}

TEST(Strings, UnlockingAStringThePluginDoesNotHoldIsAFaultAndFreesNothing) {
  Host host;
  Value s = host.NewString("mine");
  // The only reference belongs to the test's Value. Were the host to give it up on the plugin's
  // word, the string would be freed under that Value, so the call is recorded as a fault and
  // changes nothing.
  Entry<REALUnlockStringProc>("REALUnlockString")(H(s));
  ASSERT_EQ(host.faults().size(), 1u);
  EXPECT_NE(host.faults()[0].find("REALUnlockString"), std::string::npos);
  EXPECT_EQ(host.StringBytes(s), "mine");
}

struct Conversion {
  std::string bytes;
  uint32_t from;
  uint32_t to;
  std::optional<std::string> expected;  // nullopt: no string
};

class ConvertString : public ::testing::TestWithParam<Conversion> {};

TEST_P(ConvertString, GivesANewStringInTheTargetEncodingOrNil) {
  const Conversion &c = GetParam();
  Host host;
  Value s = host.NewString(c.bytes, c.from);
  // A null result becomes a nil Value, so both outcomes can be adopted alike.
  Value converted = Value::Adopt(Kind::String, Entry<REALConvertStringProc>("REALConvertString")(H(s), c.to));
  if (!c.expected) {
    EXPECT_TRUE(converted.isNil());
    // Only the source is alive: a conversion that fails halfway must not leave a partial string
    // behind.
    EXPECT_EQ(host.Live().strings, 1);
    return;
  }
  ASSERT_FALSE(converted.isNil());
  // A new string is due even when the bytes stay the same, as for "abc" from ASCII to UTF-8.
  EXPECT_NE(converted.handle(), s.handle());
  EXPECT_EQ(host.StringBytes(converted), *c.expected);
  EXPECT_EQ(host.StringEncoding(converted), c.to);
  EXPECT_EQ(host.StringBytes(s), c.bytes) << "the source is unchanged";
}

constexpr uint32_t kMacRoman = kREALTextEncodingMacRoman;
constexpr uint32_t kASCII = kREALTextEncodingASCII;
constexpr uint32_t kUTF8 = kREALTextEncodingUTF8;
constexpr uint32_t kNone = kREALTextEncodingUnknown;

// Byte E9 is È in MacRoman, which is C3 88 in UTF-8, while é is 8E there. Refused are characters
// the target lacks (é in ASCII, a Chinese one in MacRoman), bytes invalid in the source (a lone
// C3, E9 as ASCII) and an encoding the host does not know, even for plain "abc". With kNone on
// either side the bytes pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Encodings, ConvertString,
    ::testing::Values(
        Conversion{"A\xE9", kMacRoman, kUTF8, "A\xC3\x88"},
        Conversion{"\xC3\xA9t\xC3\xA9", kUTF8, kMacRoman, "\x8Et\x8E"}, Conversion{"abc", kASCII, kUTF8, "abc"},
        Conversion{"abc", kUTF8, kASCII, "abc"}, Conversion{"", kUTF8, kMacRoman, ""},
        Conversion{"\xE2\x82\xAC", kUTF8, kMacRoman, "\xDB"}, Conversion{"\xC3\xA9", kUTF8, kASCII, std::nullopt},
        Conversion{"\xE4\xB8\xAD", kUTF8, kMacRoman, std::nullopt}, Conversion{"\xC3", kUTF8, kMacRoman, std::nullopt},
        Conversion{"\xE9", kASCII, kUTF8, std::nullopt}, Conversion{"A\xE9", kNone, kUTF8, "A\xE9"},
        Conversion{"A\xC3\xA9", kUTF8, kNone, "A\xC3\xA9"}, Conversion{"abc", kUTF8, 0x1234u, std::nullopt}),
    [](const ::testing::TestParamInfo<Conversion> &p) {
      // The default branch serves the unknown encoding: 0x1234 becomes "Encoding4660".
      auto encoding = [](uint32_t e) -> std::string {
        switch (e) {
          case kMacRoman: return "MacRoman";
          case kASCII: return "ASCII";
          case kUTF8: return "UTF8";
          case kNone: return "NoEncoding";
          default: return "Encoding" + std::to_string(e);
        }
      };
      return lbs_testing::NameFromText(
          p.index, encoding(p.param.from) + " to " + encoding(p.param.to) + (p.param.expected ? "" : " refused"));
    });

TEST(Strings, ConvertStringOfNilIsNil) {
  Host host;
  EXPECT_EQ(Entry<REALConvertStringProc>("REALConvertString")(nullptr, kUTF8), nullptr);
}

// The parameter is the host option that says whether a zero byte follows the copied data.
class StringData : public ::testing::TestWithParam<bool> {};

TEST_P(StringData, IsACopyInTheRequestedEncodingUntilDisposed) {
  HostOptions options;
  options.stringDataZeroTerminated = GetParam();
  Host host(options);
  Value s = host.NewString("caf\xC3\xA9", kUTF8);
  auto get = Entry<PluginGetStringDataProc>("PluginGetStringData");
  auto dispose = Entry<PluginDisposeStringDataProc>("PluginDisposeStringData");
  REALstringData asHeld, macRoman;
  // Asking for kNone means no conversion, and the record then names the encoding the string really
  // has. The same text takes 5 bytes as UTF-8 and 4 as MacRoman, so each length must be that of
  // the converted copy.
  ASSERT_TRUE(get(H(s), kNone, &asHeld));
  ASSERT_TRUE(get(H(s), kMacRoman, &macRoman));
  EXPECT_EQ(host.Live().stringData, 2);
  EXPECT_EQ(std::string(static_cast<const char *>(asHeld.data), asHeld.length), "caf\xC3\xA9");
  EXPECT_EQ(asHeld.encoding, kUTF8) << "bytes as held are in the string's own encoding";
  EXPECT_EQ(std::string(static_cast<const char *>(macRoman.data), macRoman.length), "caf\x8E");
  EXPECT_EQ(macRoman.encoding, kMacRoman);
  EXPECT_NE(asHeld.data, reinterpret_cast<const REALstringRecord *>(s.handle())->storage + 1) << "a copy";
  // Reads one byte past the stated length, so the host has to provide that byte in both modes.
  // Without termination it must be something other than zero, so that a plugin counting on a
  // terminator is noticed.
  char after = static_cast<const char *>(macRoman.data)[macRoman.length];
  if (GetParam()) {
    EXPECT_EQ(after, '\0');
  } else {
    EXPECT_NE(after, '\0');
  }
  dispose(&asHeld);
  dispose(&macRoman);
  EXPECT_EQ(host.Live().stringData, 0);
  EXPECT_TRUE(host.faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Knob, StringData, ::testing::Values(true, false), [](const ::testing::TestParamInfo<bool> &p) {
  return p.param ? "ZeroTerminated" : "NotZeroTerminated";
});

TEST(Strings, StringDataThatCannotBeMadeLeavesTheRecordAlone) {
  Host host;
  Value s = host.NewString("\xC3\xA9", kUTF8);
  REALstringData data;
  // A pattern fills the record beforehand, so that any write by a failing call shows in the
  // comparison below.
  std::memset(&data, 0x5A, sizeof data);
  REALstringData before = data;
  auto get = Entry<PluginGetStringDataProc>("PluginGetStringData");
  // Two ways to fail: é has no ASCII form, and there is no string at all. Neither may leave a copy
  // that nobody could dispose of.
  EXPECT_FALSE(get(H(s), kASCII, &data));
  EXPECT_FALSE(get(nullptr, kUTF8, &data));
  EXPECT_EQ(std::memcmp(&data, &before, sizeof data), 0);
  EXPECT_EQ(host.Live().stringData, 0);
}

TEST(Strings, DisposingARecordTheHostDidNotFillIsALoudFault) {
  Host host;
  Value s = host.NewString("x");
  auto get = Entry<PluginGetStringDataProc>("PluginGetStringData");
  auto dispose = Entry<PluginDisposeStringDataProc>("PluginDisposeStringData");
  // Its data points at a literal, which must not be freed. The host has to know the records it
  // handed out and cannot go by their contents alone.
  REALstringData forged{};
  forged.data = "x";
  dispose(&forged);
  EXPECT_EQ(host.faults().size(), 1u);
  REALstringData data;
  ASSERT_TRUE(get(H(s), kNone, &data));
  // Keeps the data pointer whatever the first disposal does to the original record, so the second
  // disposal presents a pointer that was valid once. That is the second fault, after the forged
  // record.
  REALstringData copy = data;
  dispose(&data);
  dispose(&copy);  // a second time
  EXPECT_EQ(host.faults().size(), 2u);
  for (const std::string &fault : host.faults()) {
    EXPECT_NE(fault.find("PluginDisposeStringData"), std::string::npos) << fault;
  }
  EXPECT_EQ(host.Live().stringData, 0);
}

TEST(Strings, OlderAccessorsGiveTheBytesAndTheirLength) {
  Host host;
  Value s = host.NewString("four");
  EXPECT_STREQ(Entry<StringGetCStringProc>("StringGetCString")(H(s)), "four");
  auto load = Entry<REALLoadGlobalMethodProc>("REALLoadGlobalMethod");
  // A global method is looked up by its declaration, not by exact text: spacing, case and
  // parameter names do not matter, so the later lookup gives the same function. Name, result type
  // and owner do matter, and text that does not parse gives null.
  auto lenB = reinterpret_cast<REALLenBProc>(load(nullptr, "LenB( s as string ) as integer"));
  ASSERT_NE(lenB, nullptr);
  EXPECT_EQ(lenB(H(s)), 4);
  EXPECT_EQ(lenB(H(host.NewString("\xC3\xA9"))), 2) << "bytes, not characters";
  EXPECT_EQ(reinterpret_cast<void *>(lenB), load(nullptr, "lenb(text As String) As Integer"));
  EXPECT_EQ(load(nullptr, "Len( s as string ) as integer"), nullptr);
  EXPECT_EQ(load(nullptr, "LenB( s as string ) as int64"), nullptr);
  EXPECT_EQ(load("Strings", "LenB( s as string ) as integer"), nullptr);
  EXPECT_EQ(load(nullptr, "LenB("), nullptr);
}

}  // namespace
}  // namespace hostemu::testing
