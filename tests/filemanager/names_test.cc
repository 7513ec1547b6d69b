// Names that are canonically equivalent name one file, for every lookup:
// paths, creation's duplicate check, deletion and the sidecar; the name on
// disk keeps its creator's spelling.
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "fm_fixture.h"

namespace fmtest {
namespace {

class NamesTest : public FileManagerTest {
 protected:
  OSStatus MakeRef(const std::string &path, FSRef *ref) {
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), ref, nullptr);
  }
  OSErr Create(const std::string &utf8Name, FSCatalogInfoBitmap which = kFSCatInfoNone,
               const FSCatalogInfo *info = nullptr) {
    FSRef folder = Ref(dir());
    std::u16string name = std::filesystem::path(utf8Name).u16string();
    FSRef created;
    return FSCreateFileUnicode(&folder, name.size(), reinterpret_cast<const UniChar *>(name.data()), which, info,
                               &created, nullptr);
  }
  OSErr RefByName(const std::string &folder, const std::string &utf8Name, FSRef *ref) {
    FSRef parent = Ref(folder);
    std::u16string name = std::filesystem::path(utf8Name).u16string();
    return FSMakeFSRefUnicode(&parent, name.size(), reinterpret_cast<const UniChar *>(name.data()), 0, ref);
  }
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir())) names.insert(entry.path().filename());
    return names;
  }
};

struct Spellings {
  const char *what;
  std::string onDisk;
  std::string other;
};

const Spellings kSpellings[] = {
    {"precomposed on disk", "caf\xC3\xA9", "cafe\xCC\x81"},
    {"decomposed on disk", "cafe\xCC\x81", "caf\xC3\xA9"},
    {"Hangul syllable on disk", "\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"},
    {"Hangul jamo on disk", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"},
    {"marks in another order", "s\xCC\xA3\xCC\x87", "s\xCC\x87\xCC\xA3"},
    {"Kelvin sign on disk", "\xE2\x84\xAA", "K"},
};

TEST_F(NamesTest, EquivalentSpellingsFindTheFileAndItsSidecar) {
  for (const Spellings &s : kSpellings) {
    SCOPED_TRACE(s.what);
    for (const std::string &name : Listing()) std::filesystem::remove_all(Path(name));
    // A folder of that name holding a file of that name, with a resource fork.
    ASSERT_EQ(mkdir(Path(s.onDisk).c_str(), 0777), 0);
    std::string inner = s.onDisk + "/" + s.onDisk;
    WriteFile(Path(inner), "bytes");
    {
      FSRef file = Ref(Path(inner));
      FSIORefNum fork = Open(file, true, fsRdWrPerm);
      ASSERT_EQ(Write(fork, "rsrc"), noErr);
      ASSERT_EQ(FSCloseFork(fork), noErr);
    }
    FSRef exact = Ref(Path(inner)), other;
    ASSERT_EQ(MakeRef(Path(s.other + "/" + s.other), &other), noErr);
    EXPECT_EQ(memcmp(&exact, &other, sizeof exact), 0) << "one object, one reference";
    FSRef folder;
    EXPECT_EQ(MakeRef(Path(s.other + "/"), &folder), noErr);
    FSRef byName;
    ASSERT_EQ(RefByName(Path(s.onDisk), s.other, &byName), noErr);
    EXPECT_EQ(memcmp(&exact, &byName, sizeof exact), 0);
    EXPECT_EQ(CatalogInfo(other, kFSCatInfoRsrcSizes).rsrcLogicalSize, 4u);

    // Creation meets the name already there; deletion removes it with its sidecar.
    EXPECT_EQ(Create(s.other), dupFNErr);
    EXPECT_EQ(Listing(), std::set<std::string>{s.onDisk});
    EXPECT_EQ(FSDeleteObject(&other), noErr);
    EXPECT_TRUE(std::filesystem::is_empty(Path(s.onDisk)));
  }
}

TEST_F(NamesTest, ASidecarSpelledOtherwiseIsTheFilesOwn) {
  // Another program wrote the sidecar with the other spelling of the name.
  FSCatalogInfo info;
  memset(&info, 0, sizeof(info));
  memcpy(info.finderInfo, "TEXTttxt", 8);
  ASSERT_EQ(Create("cafe\xCC\x81", kFSCatInfoFinderInfo, &info), noErr);
  std::filesystem::rename(Sidecar("cafe\xCC\x81"), Sidecar("caf\xC3\xA9"));
  FSRef file = Ref(Path("cafe\xCC\x81"));
  EXPECT_EQ(memcmp(CatalogInfo(file, kFSCatInfoFinderInfo).finderInfo, "TEXTttxt", 8), 0);
  EXPECT_EQ(FSDeleteObject(&file), noErr);
  EXPECT_TRUE(Listing().empty());
}

TEST_F(NamesTest, EqualBytesComeFirstThenTheBytewiseSmallestEquivalent) {
  // Three spellings of s with dot below and dot above; two are on disk.
  const std::string sDotBelowDotAbove = "s\xCC\xA3\xCC\x87";  // NFD
  const std::string sDotBelowThenDot = "\xE1\xB9\xA3\xCC\x87";
  const std::string precomposed = "\xE1\xB9\xA9";  // NFC
  WriteFile(Path(sDotBelowDotAbove), "first");
  WriteFile(Path(sDotBelowThenDot), "second");
  struct Case {
    const std::string &lookup;
    const std::string &found;
  } cases[] = {
      {sDotBelowDotAbove, sDotBelowDotAbove},
      {sDotBelowThenDot, sDotBelowThenDot},
      {precomposed, sDotBelowDotAbove},  // 's' sorts before 0xE1
  };
  for (const Case &c : cases) {
    FSRef ref;
    ASSERT_EQ(MakeRef(Path(c.lookup), &ref), noErr);
    FSRef expected = Ref(Path(c.found));
    EXPECT_EQ(memcmp(&ref, &expected, sizeof ref), 0) << c.found;
  }
}

TEST_F(NamesTest, NamesStayApartWhereTheyDiffer) {
  // Case follows the volume; compatibility forms and unlike letters are other names.
  WriteFile(Path("caf\xC3\xA9"), "x");
  for (const char *name : {"CAF\xC3\x89", "cafe", "caf\xC3\xA8", "\xEF\xAC\x81le"}) {
    FSRef ref;
    EXPECT_EQ(MakeRef(Path(name), &ref), fnfErr) << name;
    EXPECT_EQ(RefByName(dir(), name, &ref), fnfErr) << name;
    EXPECT_EQ(Create(name), noErr) << name;
  }
  FSRef ref;
  EXPECT_EQ(MakeRef(Path("cafe\xCC\x81/"), &ref), fnfErr) << "a file is no folder";
  EXPECT_EQ(MakeRef(Path("caf\xC3\xA9/x"), &ref), fnfErr);
  EXPECT_EQ(MakeRef(Path("absent\xC3\xA9/x"), &ref), fnfErr);
}

}  // namespace
}  // namespace fmtest
