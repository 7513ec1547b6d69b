// Reading a bundle's Info.plist.
#include "plist.h"

#include <gtest/gtest.h>

namespace hostemu::detail {
namespace {

// The wanted key comes last, after a decoy inside a comment and another inside a nested dict, so a
// plain text search would give "wrong" or "inner". Its value also holds an entity, which must come
// back decoded as "&".
constexpr const char *kInfo = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <!-- a comment with <key>CFBundleExecutable</key><string>wrong</string> -->
  <key>CFBundleVersion</key>
  <integer>3</integer>
  <key>Nested</key>
  <dict><key>CFBundleExecutable</key><string>inner</string></dict>
  <key>List</key>
  <array><string>a</string><true/></array>
  <key>Empty</key>
  <string/>
  <key>CFBundleExecutable</key>
  <string>Large &amp; Binary</string>
</dict>
</plist>
)";

TEST(Plist, FindsTopLevelStringsPastOtherValues) {
  EXPECT_EQ(PlistString(kInfo, "CFBundleExecutable"), "Large & Binary");
  // A self-closed string is a value of no characters, which differs from nullopt, the answer for a
  // missing key.
  EXPECT_EQ(PlistString(kInfo, "Empty"), "");
}

TEST(Plist, GivesNothingForMissingKeysOtherValuesAndBrokenText) {
  EXPECT_EQ(PlistString(kInfo, "Missing"), std::nullopt);
  EXPECT_EQ(PlistString(kInfo, "CFBundleVersion"), std::nullopt);
  EXPECT_EQ(PlistString(kInfo, "Nested"), std::nullopt);
  EXPECT_EQ(PlistString("", "CFBundleExecutable"), std::nullopt);
  // The text ends inside the value: the "x" read so far must not be handed out. In the next check
  // one unknown entity costs the whole value.
  EXPECT_EQ(PlistString("<plist><dict><key>CFBundleExecutable</key><string>x", "CFBundleExecutable"), std::nullopt);
  EXPECT_EQ(PlistString("<plist><dict><key>K</key><string>a &bogus; b</string></dict></plist>", "K"), std::nullopt);
}

}  // namespace
}  // namespace hostemu::detail
