// The host emulator's Mach-O loader on the Mac bundle and on copies of it
// with one thing changed that the loader must refuse, each with a message
// that says what it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin_image.h"
#include "temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBundle() {
  std::ifstream in(MAC_BUNDLE_BINARY, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Word(const Bytes &bytes, size_t at) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

void SetWord(Bytes &bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// The offset of the first load command `cmd`.
size_t Command(const Bytes &bytes, uint32_t cmd) {
  size_t at = 28;
  for (uint32_t i = 0; i < Word(bytes, 16); ++i, at += Word(bytes, at + 4)) {
    if (Word(bytes, at) == cmd) return at;
  }
  ADD_FAILURE() << "no load command " << cmd;
  return 0;
}

constexpr uint32_t kDyldInfoOnly = 0x80000022;

// The offset of `text` within the lazy bind information.
size_t InLazyBinds(const Bytes &bytes, const std::string &text) {
  const size_t info = Command(bytes, kDyldInfoOnly);
  const size_t start = Word(bytes, info + 32), size = Word(bytes, info + 36);
  const auto begin = bytes.begin() + static_cast<long>(start);
  const auto found = std::search(begin, begin + static_cast<long>(size), text.begin(), text.end());
  EXPECT_NE(found, begin + static_cast<long>(size)) << text;
  return static_cast<size_t>(found - bytes.begin());
}

// Replaces the opcode that sets _strlen's library in its lazy bind entry,
// which sets the segment and offset, then the library, then the name.
void SetStrlenOrdinal(Bytes &bytes, uint8_t opcode) {
  const size_t at = InLazyBinds(bytes, "_strlen");
  for (size_t i = at - 1; i > at - 8; --i) {
    if ((bytes[i] & 0xF0) == 0x10) {
      bytes[i] = opcode;
      return;
    }
  }
  FAIL() << "no library ordinal before _strlen";
}

std::string LoadError(const Bytes &bytes) {
  lbs_testing::TempFolder folder;
  const std::string path = folder / "LargeBinaryStream";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  hostemu::detail::PluginImage image;
  std::string error;
  if (image.Load(path, &error)) return "loaded";
  return error;
}

// Each load maps the file anew, so that every host starts the plugin's
// statics from scratch, as the stand-in's private copies do.
TEST(MachOLoader, EachLoadMapsTheBundleAfresh) {
  hostemu::detail::PluginImage first, second;
  std::string error;
  REALPluginMainProc one = first.Load(MAC_BUNDLE_BINARY, &error);
  ASSERT_NE(one, nullptr) << error;
  REALPluginMainProc other = second.Load(MAC_BUNDLE_BINARY, &error);
  ASSERT_NE(other, nullptr) << error;
  EXPECT_NE(one, other);
}

struct Refusal {
  const char *name;
  void (*change)(Bytes &bytes);
  const char *message;
};

const Refusal kRefusals[] = {
    {"NotABundle", [](Bytes &b) { SetWord(b, 12, 6); }, "filetype 6, not MH_BUNDLE"},
    {"NotI386", [](Bytes &b) { SetWord(b, 4, 18); }, "cputype 18, not i386"},
    {"UnknownLoadCommand", [](Bytes &b) { SetWord(b, Command(b, 0x2A), 0x2B); }, "unknown load command 0x2b"},
    {"RelocationEntries", [](Bytes &b) { SetWord(b, Command(b, 0xB) + 8 + 4 * 17, 1); },
     "relocation entries: only dyld's compressed information is understood"},
    {"UnknownRebaseType",
     [](Bytes &b) {
       const size_t rebases = Word(b, Command(b, kDyldInfoOnly) + 8);
       ASSERT_EQ(b[rebases] & 0xF0, 0x10) << "the rebases start by setting their type";
       b[rebases] = 0x13;
     },
     "rebase type 3 is not understood"},
    {"ATextRebaseDyldWouldNotMakeWritable",
     [](Bytes &b) {
       // Clears S_ATTR_LOC_RELOC from every section of __TEXT.
       const size_t text = Command(b, 0x1);
       for (uint32_t i = 0; i < Word(b, text + 48); ++i) {
         const size_t flags = text + 56 + 68 * i + 56;
         SetWord(b, flags, Word(b, flags) & ~0x100u);
       }
     },
     "outside any section marked S_ATTR_LOC_RELOC"},
    {"ACallTheCLibraryHasNot", [](Bytes &b) { b[InLazyBinds(b, "_strlen") + 6] = 'm'; },
     "_strlem is imported from /usr/lib/libSystem.B.dylib, which has no such call here"},
    {"AFrameworkCallThatDoesNotExist", [](Bytes &b) { b[InLazyBinds(b, "_FSOpenFork") + 10] = 'x'; },
     "_FSOpenForx is imported from /System/Library/Frameworks/CoreServices.framework"},
    {"ALibraryOrdinalBeyondTheDylibs", [](Bytes &b) { SetStrlenOrdinal(b, 0x14); },
     "_strlen is bound to library ordinal 4, not to a library it loads"},
    {"ABindToTheBundleItself", [](Bytes &b) { SetStrlenOrdinal(b, 0x30); }, "a bind to a special library ordinal"},
};

class MachOLoaderRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MachOLoaderRefuses, WithAMessageThatSaysWhat) {
  Bytes bytes = ReadBundle();
  ASSERT_GT(bytes.size(), 4096u);
  GetParam().change(bytes);
  EXPECT_NE(LoadError(bytes).find(GetParam().message), std::string::npos) << LoadError(bytes);
}

INSTANTIATE_TEST_SUITE_P(Changes, MachOLoaderRefuses, ::testing::ValuesIn(kRefusals),
                         [](const auto &test) { return std::string(test.param.name); });

}  // namespace
