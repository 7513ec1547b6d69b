// REALGetStringData on both of its routes, their disposal, and the rbData
// holder on hosts before and after 2013.0.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "plugin_host.h"
#include "text/string_data.h"

namespace {

using hostemu::Value;

// Runs REALGetStringData and rbData against an emulated host whose version and absent entry points
// are chosen per test, which is how one route or the other is forced. A successful request fills
// the record and reports the route it took, and REALDisposeStringData needs that same route back,
// because the bytes belong either to the host or to malloc. Where leaks are checked, a snapshot of
// the host's accounting is taken once the test string exists and compared again at the end. rbData
// pairs the two steps by itself, taking the bytes in its constructor and giving them back in its
// destructor.
std::string_view BytesOf(const REALstringData &record) {
  return {static_cast<const char *>(record.data), static_cast<size_t>(record.length)};
}

// A record filled with a pattern, to show that a failed request leaves it alone.
REALstringData Patterned() {
  // memset reaches any padding as well as the fields, so Untouched can compare whole records with
  // memcmp. The pointer in such a record is nonsense: it must not be read through or disposed of.
  REALstringData record;
  std::memset(&record, 0x5A, sizeof record);
  return record;
}

bool Untouched(const REALstringData &record) {
  // Even a field set to zero or null differs from the 0x5A pattern, so a failed call that merely
  // clears the record is caught too.
  REALstringData pattern = Patterned();
  return std::memcmp(&record, &pattern, sizeof record) == 0;
}

// --- The host's "PluginGetStringData" ---

TEST(StringDataHostRoute, FillsTheRecordAndGoesBackToTheHost) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUTF8);
  // Taken after NewString, so the test's own string is counted both here and in the closing
  // comparison, and only what the request takes can make a difference.
  hostemu::Accounting before = plugin.Snapshot();

  REALstringData record{};
  // Starts as the opposite of the expected route, so the check below can pass only if the call
  // really wrote it.
  StringDataRoute route = StringDataRoute::kCopy;
  ASSERT_TRUE(REALGetStringData(StringOf(s), kREALTextEncodingUTF8, &record, &route));
  EXPECT_EQ(route, StringDataRoute::kHost);
  EXPECT_EQ(BytesOf(record), "abc");
  EXPECT_EQ(record.encoding, kREALTextEncodingUTF8);
  // Between the request and its disposal the host counts one record as handed out. A route that
  // copied the bytes itself would leave this at 0.
  EXPECT_EQ(plugin.host.Live().stringData, 1);

  REALDisposeStringData(&record, route);
  EXPECT_EQ(plugin.host.calls("PluginDisposeStringData"), 1);
  plugin.ExpectSettled(before);
}

TEST(StringDataHostRoute, NeverLooksUpTheOlderRoute) {
  PluginHost plugin(HostAt(2013.03));
  // This is a two-byte UTF-8 letter that Mac Roman writes as one other byte, so the Mac Roman
  // request needs a real conversion. The host has to do that inside its own call, which is why
  // REALConvertString stays at 0 below.
  Value s = plugin.host.NewString("\xC3\xA9", kREALTextEncodingUTF8);
  for (uint32_t encoding : {uint32_t{kREALTextEncodingMacRoman}, uint32_t{kREALTextEncodingUnknown}}) {
    REALstringData record{};
    StringDataRoute route;
    ASSERT_TRUE(REALGetStringData(StringOf(s), encoding, &record, &route));
    REALDisposeStringData(&record, route);
  }
  // Two requests but one lookup: an entry point that has been found is kept and not asked for
  // again.
  EXPECT_EQ(plugin.host.lookups("PluginGetStringData"), 1);
  EXPECT_EQ(plugin.host.lookups("StringGetCString"), 0);
  EXPECT_EQ(plugin.host.lookups("REALLoadGlobalMethod"), 0);
  EXPECT_EQ(plugin.host.calls("REALGetStringEncoding"), 0);
  EXPECT_EQ(plugin.host.calls("REALConvertString"), 0);
}

TEST(StringDataHostRoute, AFailedRequestLeavesTheRecordAlone) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("abc");
  hostemu::Accounting before = plugin.Snapshot();
  // The next request is the one that fails. The entry point itself is still there, so this is a
  // refusal by the host and not an absent route.
  ASSERT_TRUE(plugin.host.FailCalls("PluginGetStringData", 0, 1));
  REALstringData record = Patterned();
  StringDataRoute route;
  EXPECT_FALSE(REALGetStringData(StringOf(s), kREALTextEncodingUTF8, &record, &route));
  EXPECT_TRUE(Untouched(record));
  EXPECT_EQ(plugin.host.lookups("StringGetCString"), 0) << "no fall back to the older route";
  plugin.ExpectSettled(before);
}

// --- The older route: "LenB", "StringGetCString" and a copy of our own ---

struct CopyCase {
  const char *name;
  std::string text;
  // The encoding the host has on record for the string, which the copy route compares with the
  // requested one.
  uint32_t stringEncoding;
  uint32_t requested;
  std::string expected;
  // False when the request is for kREALTextEncodingUnknown: the bytes are then taken as they
  // stand, so the string's own encoding is of no interest.
  bool asksEncoding;
  // True only when a known encoding is requested and it differs from the string's own.
  bool converts;
};

// AsHeldFromUTF8 and Converted show the difference the request makes. Asked for as
// kREALTextEncodingUnknown, C3 A9 comes back as the same two bytes; asked for as Mac Roman, the
// five bytes C3 A9 74 C3 A9 become the three bytes 8E 74 8E.
const CopyCase kCopyCases[] = {
    {"SameEncoding", "abc", kREALTextEncodingUTF8, kREALTextEncodingUTF8, "abc", true, false},
    {"Empty", "", kREALTextEncodingUTF8, kREALTextEncodingUTF8, "", true, false},
    {"AsHeld", "\x41\xE9", kREALTextEncodingUnknown, kREALTextEncodingUnknown, "\x41\xE9", false, false},
    {"AsHeldFromUTF8", "\xC3\xA9", kREALTextEncodingUTF8, kREALTextEncodingUnknown, "\xC3\xA9", false, false},
    {"Converted", "\xC3\xA9t\xC3\xA9", kREALTextEncodingUTF8, kREALTextEncodingMacRoman, "\x8Et\x8E", true, true},
};

class StringDataCopyRoute : public testing::TestWithParam<CopyCase> {};

TEST_P(StringDataCopyRoute, CopiesTheBytesFollowedByFourZeros) {
  const CopyCase &c = GetParam();
  // The braces name entry points the host does not have. Without "PluginGetStringData" the copy
  // route is the one left.
  PluginHost plugin(HostAt(2013.03, {"PluginGetStringData"}));
  Value s = plugin.host.NewString(c.text, c.stringEncoding);
  hostemu::Accounting before = plugin.Snapshot();

  REALstringData record{};
  StringDataRoute route = StringDataRoute::kHost;
  ASSERT_TRUE(REALGetStringData(StringOf(s), c.requested, &record, &route));
  EXPECT_EQ(route, StringDataRoute::kCopy);
  EXPECT_EQ(BytesOf(record), c.expected);
  EXPECT_EQ(record.encoding, c.requested);
  const char zeros[4] = {};
  // The four zeros are not part of the length. For "abc" the length is 3 and the zeros sit at
  // offsets 3 to 6; for the empty string they sit at 0 to 3, so even an empty text needs a block
  // that can be read.
  EXPECT_EQ(std::memcmp(static_cast<const char *>(record.data) + record.length, zeros, 4), 0);
  EXPECT_EQ(plugin.host.calls("REALGetStringEncoding"), c.asksEncoding ? 1 : 0);
  EXPECT_EQ(plugin.host.calls("REALConvertString"), c.converts ? 1 : 0);
  // The converted string is already given back; the block is ours alone.
  EXPECT_EQ(plugin.host.Live(), before);

  REALDisposeStringData(&record, route);
  EXPECT_EQ(plugin.host.calls("PluginDisposeStringData"), 0) << "a malloc block goes to free";
  plugin.ExpectSettled(before);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StringDataCopyRoute, testing::ValuesIn(kCopyCases),
                         [](const testing::TestParamInfo<CopyCase> &tp) { return std::string(tp.param.name); });

TEST(StringDataCopyRouteFailures, AConversionThatGivesNilGivesFalse) {
  PluginHost plugin(HostAt(2013.03, {"PluginGetStringData"}));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUTF8);
  hostemu::Accounting before = plugin.Snapshot();
  ASSERT_TRUE(plugin.host.FailCalls("REALConvertString", 0, 1));
  REALstringData record = Patterned();
  StringDataRoute route;
  // "abc" has the same bytes in both encodings, yet a conversion is still needed: the decision
  // rests on the encodings and not on the content.
  EXPECT_FALSE(REALGetStringData(StringOf(s), kREALTextEncodingMacRoman, &record, &route));
  EXPECT_TRUE(Untouched(record));
  plugin.ExpectSettled(before);
}

TEST(StringDataCopyRouteFailures, WithoutREALConvertStringOnlyMatchingEncodingsAreHad) {
  PluginHost plugin(HostAt(2013.03, {"PluginGetStringData", "REALConvertString"}));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUTF8);
  hostemu::Accounting before = plugin.Snapshot();
  REALstringData record = Patterned();
  StringDataRoute route;
  // UTF-8 to Mac Roman needs the absent converter and is refused, while the UTF-8 request that
  // follows on the same host succeeds. The converter therefore has to be looked for only when the
  // encodings differ, not as a condition of the whole route.
  EXPECT_FALSE(REALGetStringData(StringOf(s), kREALTextEncodingMacRoman, &record, &route));
  EXPECT_TRUE(Untouched(record));
  ASSERT_TRUE(REALGetStringData(StringOf(s), kREALTextEncodingUTF8, &record, &route));
  // Belongs to the second request. The refused one handed out nothing, so it has nothing to
  // dispose of.
  REALDisposeStringData(&record, route);
  plugin.ExpectSettled(before);
}

TEST(StringDataCopyRouteFailures, NilStringGivesFalse) {
  PluginHost plugin(HostAt(2013.03, {"PluginGetStringData"}));
  REALstringData record = Patterned();
  StringDataRoute route;
  EXPECT_FALSE(REALGetStringData(nullptr, kREALTextEncodingUTF8, &record, &route));
  EXPECT_TRUE(Untouched(record));
}

// The parameter names one more entry point to withhold besides "PluginGetStringData".
class StringDataMissingPiece : public testing::TestWithParam<const char *> {};

TEST_P(StringDataMissingPiece, FalseOnEveryCallAskingAgain) {
  PluginHost plugin(HostAt(2013.03, {"PluginGetStringData", GetParam()}));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUTF8);
  hostemu::Accounting before = plugin.Snapshot();
  // The second round shows that an absence is not remembered: both lookup counts rise with the
  // round, 1 and then 2. A found entry point, by contrast, is looked up once.
  for (int i = 1; i <= 2; ++i) {
    REALstringData record = Patterned();
    StringDataRoute route;
    EXPECT_FALSE(REALGetStringData(StringOf(s), kREALTextEncodingUTF8, &record, &route));
    EXPECT_TRUE(Untouched(record));
    EXPECT_EQ(plugin.host.lookups("PluginGetStringData"), i);
    EXPECT_EQ(plugin.host.lookups(GetParam()), i);
  }
  plugin.ExpectSettled(before);
}

// Taking away either one alone is enough to make the copy route fail.
INSTANTIATE_TEST_SUITE_P(EntryPoints, StringDataMissingPiece,
                         testing::Values("StringGetCString", "REALLoadGlobalMethod"),
                         [](const testing::TestParamInfo<const char *> &p) { return std::string(p.param); });

// --- Disposal goes back the way the record came ---

TEST(StringDataDisposal, ACopyIsFreedEvenWhenTheHostCouldDispose) {
  // The host has "PluginDisposeStringData" but not "PluginGetStringData": a
  // block of ours must never reach the host's disposal.
  PluginHost plugin(HostAt(2013.03, {"PluginGetStringData"}));
  Value s = plugin.host.NewString("abc");
  {
    // The inner block makes the destructor run before the checks below it, which look at how the
    // bytes were released.
    rbData holder(StringOf(s));
    // Shows that the holder really took a copy. With an empty holder the checks after the block
    // would pass without proving anything.
    ASSERT_EQ(holder.length, 3);
  }
  EXPECT_EQ(plugin.host.calls("PluginDisposeStringData"), 0);
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(plugin.host.faults().empty()) << plugin.host.faults().front();
}

TEST(StringDataDisposal, ACopyIsFreedOnAHostWithoutDisposal) {
  PluginHost plugin(HostAt(2013.03, {"PluginGetStringData", "PluginDisposeStringData"}));
  Value s = plugin.host.NewString("abc");
  REALstringData record{};
  StringDataRoute route;
  // The string was made without naming an encoding, and asking for the bytes as held keeps
  // conversion out of this test.
  ASSERT_TRUE(REALGetStringData(StringOf(s), kREALTextEncodingUnknown, &record, &route));
  // Under AddressSanitizer a block released the wrong way, or not at all, fails the run.
  REALDisposeStringData(&record, route);
  EXPECT_TRUE(plugin.host.faults().empty()) << plugin.host.faults().front();
}

// --- The rbData holder ---

struct HolderCase {
  const char *name;
  // No value stands for a host that gives no version.
  std::optional<double> version;
  bool throughStringData;  // else: locks the string and reads its record
};

// 2013.0 itself still locks the string; 2013.01 is the lowest version here that goes through
// string data. NaN compares false with every number, so a check for "newer than 2013.0" sends it
// to the lock route along with a host of no version.
const HolderCase kHolderCases[] = {
    {"v2013_01", 2013.01, true},
    {"v2013_03", 2013.03, true},
    {"v2013_0", 2013.0, false},
    {"v2012_5", 2012.5, false},
    {"v2011_4", 2011.4, false},
    {"none", std::nullopt, false},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
};

class StringDataHolder : public testing::TestWithParam<HolderCase> {};

TEST_P(StringDataHolder, HoldsTheBytesAsHeldAndGivesBackWhatItTook) {
  const HolderCase &c = GetParam();
  PluginHost plugin(HostAt(c.version));
  // E9 is not valid UTF-8 at this place and means something else in Mac Roman, so a conversion on
  // the way would show in the comparison below.
  Value s = plugin.host.NewString("\x41\xE9z", kREALTextEncodingUnknown);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbData holder(StringOf(s));
    ASSERT_NE(holder.data, nullptr);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(holder.data), holder.length), "\x41\xE9z");
    // Read while the holder is alive: it must have either one record or one lock outstanding,
    // never both. ExpectSettled then shows that the destructor returned the same kind.
    hostemu::Accounting during = plugin.host.Live();
    EXPECT_EQ(during.stringData, c.throughStringData ? 1 : 0);
    EXPECT_EQ(during.stringLocks, c.throughStringData ? 0 : 1);
    EXPECT_EQ(plugin.host.calls("PluginGetStringData"), c.throughStringData ? 1 : 0);
  }
  plugin.ExpectSettled(before);
}

TEST_P(StringDataHolder, NilHoldsNothingAndReleasesNothing) {
  // Runs for each version in the table, so null is tried on both the string data and the lock
  // route.
  PluginHost plugin(HostAt(GetParam().version));
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbData holder(nullptr);
    EXPECT_EQ(holder.data, nullptr);
    EXPECT_EQ(holder.length, 0);
  }
  EXPECT_EQ(plugin.host.calls("REALLockString"), 0);
  EXPECT_EQ(plugin.host.calls("REALUnlockString"), 0);
  EXPECT_EQ(plugin.host.calls("PluginGetStringData"), 0);
  plugin.ExpectSettled(before);
}

INSTANTIATE_TEST_SUITE_P(HostVersions, StringDataHolder, testing::ValuesIn(kHolderCases),
                         [](const testing::TestParamInfo<HolderCase> &tp) { return std::string(tp.param.name); });

TEST(StringDataHolderFailure, AFailedRequestLeavesTheHolderEmpty) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("abc");
  hostemu::Accounting before = plugin.Snapshot();
  ASSERT_TRUE(plugin.host.FailCalls("PluginGetStringData", 0, 1));
  {
    // The failed request must not be followed by an attempt to lock the string instead. The
    // destructor then has to see that nothing was taken, and call neither the disposal nor the
    // unlock.
    rbData holder(StringOf(s));
    EXPECT_EQ(holder.data, nullptr);
    EXPECT_EQ(holder.length, 0);
  }
  EXPECT_EQ(plugin.host.calls("PluginDisposeStringData"), 0);
  EXPECT_EQ(plugin.host.calls("REALUnlockString"), 0);
  plugin.ExpectSettled(before);
}

// A default-constructed holder never asked for anything, so its destructor must tell that state
// from one that holds a record or a lock.
TEST(StringDataHolderFailure, EmptyHolderReleasesNothing) {
  PluginHost plugin(HostAt(2013.03));
  hostemu::Accounting before = plugin.Snapshot();
  { rbData holder; }
  EXPECT_EQ(plugin.host.calls("REALUnlockString"), 0);
  EXPECT_EQ(plugin.host.calls("PluginDisposeStringData"), 0);
  plugin.ExpectSettled(before);
}

}  // namespace
