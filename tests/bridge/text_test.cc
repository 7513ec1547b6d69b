// rbText: UTF-8 and Mac Roman views of host strings on every host version.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "plugin_host.h"
#include "text/text.h"

namespace {

using hostemu::Value;

// Checks rbText, which offers one host string as UTF-8 and as Mac Roman, first over a grid of
// texts and host versions and then one behaviour at a time. The constructor settles on a source
// string, GetUTF8 makes its view on the first call and repeats it afterwards, and the Mac Roman
// view has to be made with ConvertMacRoman before it is read. A UTF-8 view that cannot be made is
// the shared empty buffer, recognised here by its address. Tests that look for leaks keep the
// rbText in an inner block, so that its destructor has run before the accounting is compared.
const char *Empty() { return reinterpret_cast<const char *>(EmptyBufferUInt8); }

// Call ConvertMacRoman first on a text that is not nil: until then the length is negative, and the
// cast to size_t would turn it into an enormous view.
std::string_view MacRomanView(const rbText &text) {
  return {reinterpret_cast<const char *>(text.view(rbText::kMacRoman)),
          static_cast<size_t>(text.length(rbText::kMacRoman))};
}

// Every entry point rbText may use, to show when it uses none.
int HostCalls(const hostemu::Host &host) {
  int total = 0;
  // A call to an entry point that is not in this list would go unnoticed by the tests that expect
  // a total of 0 or an unchanged one.
  for (const char *entry :
       {"REALGetStringEncoding", "REALLockString", "REALUnlockString", "REALConvertString", "PluginGetStringData",
        "PluginDisposeStringData", "REALBuildString", "REALSetStringEncoding", "StringGetCString"})
    total += host.calls(entry);
  return total;
}

// The texts a host program may hand over, at the versions that pick a route.
struct TextCase {
  const char *name;
  std::string bytes;
  // kREALTextEncodingUnknown makes rbText look at the bytes: plain ASCII is used as it is, and a
  // byte above 7F makes the whole text count as Mac Roman.
  uint32_t encoding;
  std::string utf8;
  std::string macRoman;
};

// In the high byte case E9 is read as Mac Roman, where it is the letter U+00C8, so the UTF-8 view
// is 41 C3 88 while the Mac Roman view keeps 41 E9.
const TextCase kTextCases[] = {
    {"PlainASCIINoEncoding", "abc", kREALTextEncodingUnknown, "abc", "abc"},
    {"HighByteNoEncodingIsMacRoman", "\x41\xE9", kREALTextEncodingUnknown, "\x41\xC3\x88", "\x41\xE9"},
    {"EmptyNoEncoding", "", kREALTextEncodingUnknown, "", ""},
    {"UTF8", "\xC3\xA9t\xC3\xA9", kREALTextEncodingUTF8, "\xC3\xA9t\xC3\xA9", "\x8Et\x8E"},
    {"MacRoman", "\x8E", kREALTextEncodingMacRoman, "\xC3\xA9", "\x8E"},
    {"ASCII", "TEXT", kREALTextEncodingASCII, "TEXT", "TEXT"},
    {"EmptyUTF8", "", kREALTextEncodingUTF8, "", ""},
};

struct NamedVersion {
  const char *name;
  std::optional<double> version;
};

// These versions fall on different sides of the switches tested further down: 2011.4 gets its
// UTF-8 without string data, 2012.5 uses string data in GetUTF8, and 2013.01 uses it in the
// constructor as well.
const NamedVersion kVersions[] = {
    {"v2011_4", 2011.4},   {"v2012_0", 2012.0},   {"v2012_5", 2012.5},    {"v2013_0", 2013.0},
    {"v2013_01", 2013.01}, {"v2013_03", 2013.03}, {"none", std::nullopt},
};

// A template parameter and not a test parameter, so that the two settings are separate fixture
// types and therefore separate suites.
template <bool kZeroTerminated>
class TextViewsOn : public testing::TestWithParam<std::tuple<TextCase, NamedVersion>> {
 protected:
  // Static because it runs in the initialiser of `plugin`, while the fixture is still being built.
  // GetParam already works then, since googletest sets the parameter before it creates the
  // fixture.
  static hostemu::HostOptions Options() {
    hostemu::HostOptions options = HostAt(std::get<1>(GetParam()).version);
    options.stringDataZeroTerminated = kZeroTerminated;
    return options;
  }
  const TextCase &text() const { return std::get<0>(GetParam()); }

  // Both views, each zero-terminated, and everything given back.
  void ExpectBothViews() {
    Value s = plugin.host.NewString(text().bytes, text().encoding);
    hostemu::Accounting before = plugin.Snapshot();
    {
      rbText t(StringOf(s));
      EXPECT_LT(t.length(rbText::kMacRoman), 0) << "not made before it is asked for";
      const char *utf8 = t.GetUTF8();
      ASSERT_NE(utf8, nullptr);
      // Building the string reads up to the first zero byte, so this checks the terminator as well
      // as the text.
      EXPECT_EQ(std::string(utf8), text().utf8);
      t.ConvertMacRoman();
      EXPECT_EQ(MacRomanView(t), text().macRoman);
      // The view above was cut by its length, so it says nothing of a terminator. This reads the
      // one byte past the text.
      EXPECT_EQ(t.view(rbText::kMacRoman)[t.length(rbText::kMacRoman)], 0);
      EXPECT_EQ(std::string(utf8), text().utf8) << "the UTF-8 view outlives the making of the other";
    }
    plugin.ExpectSettled(before);
  }

  PluginHost plugin{Options()};
};

using TextViews = TextViewsOn<true>;
// The host's string data without a zero byte after the text: each view is
// then a zero-terminated copy of the plugin's own.
using TextViewsUnterminated = TextViewsOn<false>;

TEST_P(TextViews, BothViews) { ExpectBothViews(); }
TEST_P(TextViewsUnterminated, BothViews) { ExpectBothViews(); }

TEST_P(TextViews, UTF8IsMadeOnce) {
  Value s = plugin.host.NewString(text().bytes, text().encoding);
  rbText t(StringOf(s));
  const char *utf8 = t.GetUTF8();
  // Counted after the first GetUTF8, so what the constructor and the making of the view cost,
  // which varies with the version, drops out.
  int calls = HostCalls(plugin.host);
  EXPECT_EQ(t.GetUTF8(), utf8) << "the same address the second time";
  EXPECT_EQ(HostCalls(plugin.host), calls) << "and no further host call";
}

// Joins the two names, as in "UTF8_v2012_5". It is kept in a variable because both instantiations
// use it.
auto TextCaseName = [](const testing::TestParamInfo<std::tuple<TextCase, NamedVersion>> &tp) {
  return std::string(std::get<0>(tp.param).name) + "_" + std::get<1>(tp.param).name;
};
// Seven texts with seven versions give 49 cases for each of the two fixtures.
INSTANTIATE_TEST_SUITE_P(Texts, TextViews,
                         testing::Combine(testing::ValuesIn(kTextCases), testing::ValuesIn(kVersions)), TextCaseName);
INSTANTIATE_TEST_SUITE_P(Texts, TextViewsUnterminated,
                         testing::Combine(testing::ValuesIn(kTextCases), testing::ValuesIn(kVersions)), TextCaseName);

// --- Single behaviours ---

TEST(TextNil, EmptyInEveryViewWithoutAskingTheHost) {
  PluginHost plugin(HostAt(2013.03));
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(nullptr);
    // Compares addresses and not characters: a private empty copy would fail here.
    EXPECT_EQ(t.GetUTF8(), Empty());
    EXPECT_EQ(t.GetUTF8(), Empty());
    // ConvertMacRoman has not been called, yet the length is 0 and not negative as it is for a
    // real string.
    EXPECT_EQ(t.length(rbText::kMacRoman), 0) << "nothing to make";
    EXPECT_EQ(t.view(rbText::kMacRoman), EmptyBufferUInt8);
  }
  EXPECT_EQ(HostCalls(plugin.host), 0);
  plugin.ExpectSettled(before);
}

TEST(TextNoEncoding, PlainASCIIIsLockedAndUsedUnconverted) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUnknown);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(StringOf(s));
    // The constructor had to read the bytes to find out that they are plain ASCII. What it keeps
    // afterwards is a lock on the given string, which the destructor must release.
    EXPECT_EQ(plugin.host.Live().stringLocks, 1) << "the string itself is the source";
    EXPECT_STREQ(t.GetUTF8(), "abc");
    EXPECT_EQ(plugin.host.calls("REALBuildString"), 0);
    EXPECT_EQ(plugin.host.calls("REALConvertString"), 0);
  }
  plugin.ExpectSettled(before);
}

TEST(TextNoEncoding, AHighByteRebuildsTheTextAsMacRoman) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("\x41\xE9", kREALTextEncodingUnknown);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(StringOf(s));
    EXPECT_EQ(plugin.host.calls("REALBuildString"), 1);
    // The rebuilt string belongs to the rbText and lives as long as it does, so the count is back
    // to `before` after the block.
    EXPECT_EQ(plugin.host.Live().strings, before.strings + 1) << "the rebuilt string";
    EXPECT_EQ(plugin.host.Live().stringLocks, 0) << "the given string is not kept";
    EXPECT_STREQ(t.GetUTF8(), "\x41\xC3\x88");
  }
  plugin.ExpectSettled(before);
}

TEST(TextNoEncoding, ATextThatCannotBeRebuiltIsEmpty) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("\x41\xE9", kREALTextEncodingUnknown);
  hostemu::Accounting before = plugin.Snapshot();
  // Set before the construction, because it is the constructor that rebuilds the text.
  ASSERT_TRUE(plugin.host.FailCalls("REALBuildString", 0, 1));
  {
    rbText t(StringOf(s));
    EXPECT_EQ(t.GetUTF8(), Empty());
    // Must work even though there is no source string, and has to turn the "not made" length into
    // 0.
    t.ConvertMacRoman();
    EXPECT_EQ(t.length(rbText::kMacRoman), 0);
  }
  plugin.ExpectSettled(before);
}

TEST(TextRoutes, At2012_5TheConstructorReadsTheRecordAndGetUTF8AsksForStringData) {
  PluginHost plugin(HostAt(2012.5));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUnknown);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(StringOf(s));
    // The text has no encoding, so the constructor must look at its bytes, and at this version it
    // does so without asking for string data.
    EXPECT_EQ(plugin.host.calls("PluginGetStringData"), 0);
    EXPECT_STREQ(t.GetUTF8(), "abc");
    EXPECT_EQ(plugin.host.calls("PluginGetStringData"), 1);
  }
  plugin.ExpectSettled(before);
}

TEST(TextRoutes, At2013_01TheConstructorAsksForStringDataToo) {
  PluginHost plugin(HostAt(2013.01));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUnknown);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(StringOf(s));
    EXPECT_EQ(plugin.host.calls("PluginGetStringData"), 1);
    EXPECT_STREQ(t.GetUTF8(), "abc");
    // One request by the constructor to examine the bytes and one by GetUTF8 for the view.
    EXPECT_EQ(plugin.host.calls("PluginGetStringData"), 2);
  }
  plugin.ExpectSettled(before);
}

TEST(TextRoutes, BeforeVersion2012WithoutREALConvertStringAConvertedTextIsEmpty) {
  PluginHost plugin(HostAt(2011.4, {"REALConvertString"}));
  // 8E is a Mac Roman letter with a different form in UTF-8, so this view cannot be had without a
  // conversion.
  Value s = plugin.host.NewString("\x8E", kREALTextEncodingMacRoman);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(StringOf(s));
    EXPECT_EQ(t.GetUTF8(), Empty());
    EXPECT_EQ(t.GetUTF8(), Empty());
    // The second GetUTF8 does not look again, unlike REALGetStringData, which repeats the lookup
    // of an absent entry point on each call.
    EXPECT_EQ(plugin.host.lookups("REALConvertString"), 1) << "a view is made once, failed or not";
  }
  EXPECT_EQ(plugin.host.calls("PluginGetStringData"), 0);
  plugin.ExpectSettled(before);
}

TEST(TextRoutes, AFailedStringDataRequestLeavesTheViewEmptyForGood) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("abc", kREALTextEncodingUTF8);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(StringOf(s));
    // Set after the construction, so that the failure falls on GetUTF8. The total of 1 below also
    // shows that the constructor made no request for a text whose encoding is known.
    ASSERT_TRUE(plugin.host.FailCalls("PluginGetStringData", 0, 1));
    EXPECT_EQ(t.GetUTF8(), Empty());
    EXPECT_EQ(t.GetUTF8(), Empty());
    EXPECT_EQ(plugin.host.calls("PluginGetStringData"), 1);
  }
  plugin.ExpectSettled(before);
}

TEST(TextMacRoman, MakingTheViewAgainGivesBackTheFirst) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("\xC3\xA9", kREALTextEncodingUTF8);
  hostemu::Accounting before = plugin.Snapshot();
  {
    rbText t(StringOf(s));
    t.ConvertMacRoman();
    // Makes the view afresh instead of keeping the first, so the first record has to be given back
    // here. Otherwise two would be live below.
    t.ConvertMacRoman();
    EXPECT_EQ(MacRomanView(t), "\x8E");
    EXPECT_EQ(plugin.host.Live().stringData, 1) << "only the second view's record is held";
  }
  plugin.ExpectSettled(before);
}

}  // namespace
