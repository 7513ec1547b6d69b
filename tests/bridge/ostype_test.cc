// Four-character codes from host strings, on hosts of each text route.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "plugin_host.h"
#include "text/ostype.h"

namespace {

using hostemu::Value;

// Turns host strings into four-byte codes and compares them with expected numbers, on three host
// versions. The text is taken as MacRoman, cut after four characters and padded with spaces, with
// the first character in the highest byte: "PDF" gives 50 44 46 and then 20. Nil, empty and
// unreadable text all end as four spaces, and the accounting must be unchanged after the call.
struct CodeCase {
  const char *name;
  std::optional<std::string> text;  // nullopt: nil
  uint32_t encoding;
  uint32_t code;
};

const CodeCase kCodeCases[] = {
    {"TEXT", "TEXT", kREALTextEncodingUTF8, 0x54455854},
    {"APPL", "APPL", kREALTextEncodingUTF8, 0x4150504C},
    {"OnlyFourCount", "TEXTS", kREALTextEncodingUTF8, 0x54455854},
    {"PDF", "PDF", kREALTextEncodingUTF8, 0x50444620},
    {"ab", "ab", kREALTextEncodingUTF8, 0x61622020},
    {"a", "a", kREALTextEncodingUTF8, 0x61202020},
    {"Empty", "", kREALTextEncodingUTF8, 0x20202020},
    {"Nil", std::nullopt, kREALTextEncodingUTF8, 0x20202020},
    {"EAcuteInUTF8", "\xC3\xA9", kREALTextEncodingUTF8, 0x8E202020},
    {"MacRoman", "\x8E\x8F", kREALTextEncodingMacRoman, 0x8E8F2020},
    {"PlainASCIINoEncoding", "ttxt", kREALTextEncodingUnknown, 0x74747874},
    {"HighByteNoEncodingIsMacRoman",
     "\x8E"
     "ab",
     kREALTextEncodingUnknown, 0x8E616220},
};

class OSTypeCodes : public testing::TestWithParam<std::tuple<CodeCase, double>> {};

TEST_P(OSTypeCodes, FirstFourMacRomanCharactersPaddedWithSpaces) {
  const CodeCase &c = std::get<0>(GetParam());
  PluginHost plugin(HostAt(std::get<1>(GetParam())));
  // A default Value stands for the nil string, which must give the same code as the empty one.
  Value s = c.text ? plugin.host.NewString(*c.text, c.encoding) : Value();
  hostemu::Accounting before = plugin.Snapshot();
  EXPECT_EQ(REALstringToOSType(static_cast<REALstring>(s.handle())), c.code);
  plugin.ExpectSettled(before);
}

INSTANTIATE_TEST_SUITE_P(Codes, OSTypeCodes,
                         testing::Combine(testing::ValuesIn(kCodeCases), testing::Values(2011.4, 2012.5, 2013.03)),
                         [](const testing::TestParamInfo<OSTypeCodes::ParamType> &tp) {
                           // Test names may not contain a dot, so the version is multiplied by
                           // 100: 2012.5 becomes v201250.
                           return std::string(std::get<0>(tp.param).name) + "_v" +
                                  std::to_string(static_cast<int>(std::get<1>(tp.param) * 100));
                         });

TEST(OSTypeFailure, ATextWithoutMacRomanGivesFourSpaces) {
  PluginHost plugin(HostAt(2013.03));
  Value s = plugin.host.NewString("TEXT", kREALTextEncodingUTF8);
  hostemu::Accounting before = plugin.Snapshot();
  // The string would normally give 0x54455854, so four spaces can come only from the failed read,
  // which must not leave anything held.
  ASSERT_TRUE(plugin.host.FailCalls("PluginGetStringData", 0, 1));
  EXPECT_EQ(REALstringToOSType(static_cast<REALstring>(s.handle())), 0x20202020u);
  plugin.ExpectSettled(before);
}

}  // namespace
