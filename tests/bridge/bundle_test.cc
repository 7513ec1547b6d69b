// The built bundle: what it exports, the declarations it carries, and that
// the host loads it from its folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "declarations.h"
#include "host.h"

namespace {

const std::string kBundle = LBS_BUNDLE_DIR;
// Built from kBundle, so it must stay below it: constants in one file are initialised in the order
// they are written.
const std::string kExecutable = kBundle + "/Contents/MacOS/LargeBinaryStream";

// A file that cannot be opened gives an empty string rather than an error, so a caller that needs
// the contents has to check for that.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Bundle, ExportsOnlyREALPluginMain) {
  std::string command = "nm -D --defined-only '" + kExecutable + "'";
  FILE *nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (fgets(line, sizeof line, nm)) {
    std::istringstream fields(line);
    std::string address, type, name;
    // A line with fewer than three fields adds no name, and the set folds repeated names into one.
    if (fields >> address >> type >> name) names.insert(name);
  }
  // A failed nm is caught here by its exit status; otherwise its missing output would look like a
  // bundle with no exports.
  ASSERT_EQ(pclose(nm), 0) << command;
  // What the linker adds to every shared object, when it adds anything.
  for (const char *linker : {"_init", "_fini", "__bss_start", "_edata", "_end"}) names.erase(linker);
  EXPECT_EQ(names, std::set<std::string>{"REALPluginMain"});
}

TEST(Bundle, CarriesEveryDeclarationByteForByte) {
  std::string image = ReadFile(kExecutable);
  ASSERT_FALSE(image.empty());
  int found = 0;
  // The closing zero byte is part of the search, so the text in the image must end where the
  // declaration ends: "Flush" is not found in a longer text that merely goes on from it.
  auto expect = [&](std::string_view declaration) {
    std::string terminated(declaration);
    terminated.push_back('\0');
    EXPECT_NE(image.find(terminated), std::string::npos) << declaration;
    ++found;
  };
  for (std::string_view d : kStreamMethodDeclarations) expect(d);
  for (std::string_view d : kStreamSharedMethodDeclarations) expect(d);
  for (std::string_view d : kFolderItemMethodDeclarations) expect(d);
  // 16 stream methods, 10 shared methods and 15 folderitem methods make 41; a declaration added to
  // or taken from a table changes this number too.
  EXPECT_EQ(found, 41);
}

TEST(Bundle, InfoPlistNamesTheExecutableAndTheBundleType) {
  std::string plist = ReadFile(kBundle + "/Contents/Info.plist");
  // The first three entries tie a key to its value, with exactly a newline and a tab between them,
  // so reformatting the plist breaks the match. The other five ask only that the key is there.
  for (const char *entry : {"<key>CFBundleExecutable</key>\n\t<string>LargeBinaryStream</string>",
                            "<key>CFBundlePackageType</key>\n\t<string>BNDL</string>",
                            "<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>",
                            "<key>CFBundleIdentifier</key>", "<key>CFBundleName</key>", "<key>CFBundleVersion</key>",
                            "<key>CFBundleShortVersionString</key>", "<key>CFBundleDevelopmentRegion</key>"})
    EXPECT_NE(plist.find(entry), std::string::npos) << entry;
}

TEST(Bundle, TheHostLoadsItFromItsFolder) {
  hostemu::Host host;
  std::string error;
  ASSERT_TRUE(host.Load(kBundle, &error)) << error;
  EXPECT_EQ(host.declaredVersion(), 12);
  EXPECT_NE(host.FindClass("LargeBinaryStreamQZT"), nullptr);
  EXPECT_NE(host.FindClass("ResStreamQZT"), nullptr);
  EXPECT_EQ(host.ExtensionMethods("folderitem").size(), kFolderItemMethodDeclarations.size());
}

}  // namespace
