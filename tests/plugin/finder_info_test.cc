// The type and creator given to "Create" reach the new file's Finder info,
// by folderitem and by path alike; without them no Finder info is written.

#include "plugin_test.h"

namespace lbs_test {
namespace {

using PluginFinderInfo = PluginTest;

// Runs one table of type and creator pairs through both ways of creating a file, then reads the
// codes back from the AppleDouble sidecar "._f" beside it.
TEST_F(PluginFinderInfo, TypeAndCreatorReachTheFile) {
  struct Case {
    const char *what;
    std::optional<std::string> type, creator;  // nullopt: nil
    uint32_t fileType, fileCreator;
    bool sidecar;
  };
  // Codes are exactly four bytes: shorter text is padded with spaces and longer text is cut. The
  // accented letter is two bytes in UTF-8 but one, 0x8E, in Mac Roman, so three spaces follow:
  // 0x8E202020.
  const Case cases[] = {
      {"both", "TEXT", "ttxt", FourCC("TEXT"), FourCC("ttxt"), true},
      {"type only", "APPL", std::nullopt, FourCC("APPL"), 0, true},
      {"creator only", std::nullopt, "ttxt", 0, FourCC("ttxt"), true},
      {"empty type", "", "ttxt", 0, FourCC("ttxt"), true},
      {"padded and cut", "PDF", "TEXTS", FourCC("PDF "), FourCC("TEXT"), true},
      {"Mac Roman", "\xC3\xA9", "ab", 0x8E202020, FourCC("ab  "), true},
      {"neither", std::nullopt, std::nullopt, 0, 0, false},
      {"both empty", "", "", 0, 0, false},
  };
  for (bool byPath : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (byPath ? " by path" : " by folderitem"));
      // A sidecar left by the previous case would satisfy or break the check for "._f", so each
      // case starts with an empty folder.
      for (const std::string &name : Listing()) std::filesystem::remove(PathOf(name));
      Value type = c.type ? Text(*c.type) : Value();
      Value creator = c.creator ? Text(*c.creator) : Value();
      CallResult result = byPath ? Shared("Create", {Text(PathOf("f")), type, creator})
                                 : Call(Item("f"), "CreateLargeBinaryStreamQZT", {type, creator});
      ASSERT_FALSE(result.value.isNil());
      EXPECT_EQ(Exists("._f"), c.sidecar);
      if (c.sidecar) {
        AppleDouble sidecar = ReadAppleDouble(ReadFile("._f"));
        ASSERT_TRUE(sidecar.valid && sidecar.finderInfo);
        // The type is read at byte 0 and the creator at byte 4, so eight bytes must be there.
        ASSERT_GE(sidecar.finderInfo->size(), 8u);
        EXPECT_EQ(BigEndian32(*sidecar.finderInfo, 0), c.fileType);
        EXPECT_EQ(BigEndian32(*sidecar.finderInfo, 4), c.fileCreator);
      }
    }
  }
}

}  // namespace
}  // namespace lbs_test
