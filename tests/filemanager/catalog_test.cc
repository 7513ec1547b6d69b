// Catalog information, file creation and deletion.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fm_fixture.h"

namespace fmtest {
namespace {

// Shared by the size tests. CatalogInfo zeroes the record before the call, so a field left out of
// this request could pass for a real 0: add its bit here before comparing a new field.
constexpr FSCatalogInfoBitmap kSizesRequest = kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoRsrcSizes;

class CatalogTest : public FileManagerTest {
 protected:
  // Gives back the raw result code, so that tests can expect a refusal. The name goes as a count
  // of UTF-16 units with no terminator, which is what lets a name with a NUL inside reach the
  // call. A caller who passes no created pointer has the new reference put in a local and dropped.
  OSErr Create(const FSRef &parent, const std::u16string &name, FSRef *created = nullptr) {
    FSRef ignored;
    return FSCreateFileUnicode(&parent, static_cast<UniCharCount>(name.size()),
                               reinterpret_cast<const UniChar *>(name.data()), kFSCatInfoNone, nullptr,
                               created != nullptr ? created : &ignored, nullptr);
  }
  // st_blocks counts units of 512 bytes whatever block size the file system uses, so 8 blocks are
  // 4096 bytes.
  static int64_t Allocated(const std::string &path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return static_cast<int64_t>(st.st_blocks) * 512;
  }
};

TEST_F(CatalogTest, SizesOfBothForksAsThePluginAsksForThem) {
  FSRef ref = MakeFile("file", "0123456789");
  FSCatalogInfo info = CatalogInfo(ref, kSizesRequest);
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(info.dataLogicalSize, 10u);
  EXPECT_EQ(info.dataPhysicalSize, static_cast<UInt64>(Allocated(Path("file"))));
  EXPECT_EQ(info.rsrcLogicalSize, 0u);
  EXPECT_EQ(info.rsrcPhysicalSize, 0u);

  // The fork is written and closed before the second request. The data size must still be 10 then,
  // which shows that bytes in one fork are not counted in the other.
  FSIORefNum fork = Open(ref, true, fsRdWrPerm);
  ASSERT_EQ(Write(fork, std::string(5000, 'r')), noErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  info = CatalogInfo(ref, kSizesRequest);
  EXPECT_EQ(info.dataLogicalSize, 10u);
  EXPECT_EQ(info.rsrcLogicalSize, 5000u);
  // What the file system allocated to the sidecar, which starts with the fork.
  EXPECT_EQ(info.rsrcPhysicalSize, static_cast<UInt64>(Allocated(Sidecar("file"))));
  EXPECT_GE(info.rsrcPhysicalSize, 5000u);
}

TEST_F(CatalogTest, PhysicalSizesFollowAllocationNotLength) {
  FSRef ref = MakeFile("sparse");
  FSIORefNum fork = Open(ref, false, fsRdWrPerm);
  // 1 << 32 is one more than 32 bits can hold, so a length cut to 32 bits would come back as 0.
  // The shift is done on SInt64 because an int has no such bit.
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, SInt64{1} << 32), noErr);
  FSCatalogInfo info = CatalogInfo(ref, kSizesRequest);
  EXPECT_EQ(info.dataLogicalSize, UInt64{1} << 32);
  EXPECT_EQ(info.dataPhysicalSize, 0u) << "a hole has no blocks";
  UInt64 reserved = 0;
  // Reserves 65536 bytes from the mark, which is 0 on a path just opened. The file had no blocks
  // before, so its whole allocation must equal what this one call reports as reserved.
  ASSERT_EQ(FSAllocateFork(fork, 0, fsAtMark, 0, 1 << 16, &reserved), noErr);
  info = CatalogInfo(ref, kSizesRequest);
  EXPECT_EQ(info.dataPhysicalSize, reserved);
  EXPECT_EQ(info.dataPhysicalSize, static_cast<UInt64>(Allocated(Path("sparse"))));
  ASSERT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(CatalogTest, FoldersAreFlaggedAndHaveNoForks) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  // The sizes are requested for a folder too: the request must succeed and give zeros, not fail
  // because a folder has no forks.
  FSCatalogInfo info = CatalogInfo(Ref(Path("folder")), kSizesRequest | kFSCatInfoNodeID);
  EXPECT_TRUE(info.nodeFlags & kFSNodeIsDirectoryMask);
  EXPECT_EQ(info.dataLogicalSize, 0u);
  EXPECT_EQ(info.rsrcLogicalSize, 0u);
  EXPECT_NE(info.nodeID, 0u);
}

TEST_F(CatalogTest, RefusesRequestsItCannotAnswer) {
  FSRef ref = MakeFile("file");
  FSCatalogInfo info;
  // The reference and the record are good in this call, so the bitmap is what gets refused. The
  // next two calls ask for a field with no record to put it in, and with no reference.
  EXPECT_EQ(FSGetCatalogInfo(&ref, 0x00040000, &info, nullptr, nullptr, nullptr), errFSBadInfoBitmap);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, nullptr, nullptr, nullptr, nullptr), paramErr);
  EXPECT_EQ(FSGetCatalogInfo(nullptr, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(CatalogTest, CreationTurnsUnicodeNamesIntoUtf8OrRefusesThem) {
  FSRef folder = Ref(dir());
  // onDisk is the UTF-8 leaf name expected, left empty for refused names, where it is not looked
  // at. Names are encoded as they come: U+00E9 becomes C3 A9, while i followed by U+0308 stays two
  // characters, and a surrogate pair becomes one sequence of four bytes. The length limit applies
  // to the encoded name as well: 255 units of U+4E00 take 3 bytes each, 765 in all, and are
  // refused. The NUL case gives its length because the string would otherwise end at the NUL.
  struct Case {
    const char *what;
    std::u16string name;
    OSErr result;
    std::string onDisk;
  } cases[] = {
      {"ascii", u"plain.txt", noErr, "plain.txt"},
      {"spaces and percent", u"a b%20c", noErr, "a b%20c"},
      {"precomposed", u"caf\u00E9", noErr, "caf\xC3\xA9"},
      {"decomposed", u"nai\u0308ve", noErr, "nai\xCC\x88ve"},
      {"beyond the BMP", u"\U0001F600", noErr, "\xF0\x9F\x98\x80"},
      {"colon", u"a:b", noErr, "a:b"},
      {"empty", u"", bdNamErr, ""},
      {"slash", u"a/b", bdNamErr, ""},
      {"NUL", std::u16string(u"a\0b", 3), bdNamErr, ""},
      {"lone high surrogate", u"a\xD83D", bdNamErr, ""},
      {"lone low surrogate", u"\xDE00z", bdNamErr, ""},
      {"256 units", std::u16string(256, u'x'), errFSNameTooLong, ""},
      {"255 units, 765 UTF-8 bytes", std::u16string(255, u'\u4E00'), errFSNameTooLong, ""},
      {"255 units", std::u16string(255, u'y'), noErr, std::string(255, 'y')},
  };
  // Accepted files stay in the folder until the test ends, so two accepted cases must not share a
  // name or the second would get dupFNErr.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FSRef created;
    EXPECT_EQ(Create(folder, c.name, &created), c.result);
    if (c.result == noErr) {
      EXPECT_TRUE(Exists(Path(c.onDisk)));
      // Asks through the reference that creation returned, which shows that it leads to a real,
      // empty file.
      EXPECT_EQ(CatalogInfo(created, kFSCatInfoDataSizes).dataLogicalSize, 0u);
    }
  }
  EXPECT_EQ(FSCreateFileUnicode(&folder, 3, nullptr, kFSCatInfoNone, nullptr, nullptr, nullptr), paramErr);
}

TEST_F(CatalogTest, FinderInfoNeedsRoomForTheSidecarsName) {
  // "._" and the name must fit the volume's 255 bytes; a name without
  // Finder info needs no sidecar until its resource fork gets bytes.
  FSRef folder = Ref(dir());
  FSCatalogInfo info;
  memset(&info, 0, sizeof(info));
  // Copies the eight characters without the terminator; the rest of the record stays zero from the
  // memset.
  memcpy(info.finderInfo, "TEXTttxt", 8);
  // The sidecar's name is two bytes longer than the file's: 253 + 2 = 255 still fits, 254 + 2 =
  // 256 does not. The last row has the longest name but no Finder info, so creation succeeds.
  struct Case {
    size_t bytes;
    bool finderInfo;
    OSErr result;
  } cases[] = {
      {253, true, noErr},
      {254, true, errFSNameTooLong},
      {255, true, errFSNameTooLong},
      {255, false, noErr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << (c.finderInfo ? " with" : " without") << " Finder info");
    std::u16string name(c.bytes, u'n');
    FSRef created;
    EXPECT_EQ(FSCreateFileUnicode(&folder, name.size(), reinterpret_cast<const UniChar *>(name.data()),
                                  c.finderInfo ? kFSCatInfoFinderInfo : kFSCatInfoNone, c.finderInfo ? &info : nullptr,
                                  &created, nullptr),
              c.result);
    std::string leaf(c.bytes, 'n');
    // The refused names of 254 and 255 bytes would fit by themselves, so this checks that no bare
    // file stays behind when the Finder info has no place to go.
    EXPECT_EQ(Exists(Path(leaf)), c.result == noErr);
    if (c.result == noErr && c.finderInfo) {
      FSCatalogInfo back = CatalogInfo(created, kFSCatInfoFinderInfo);
      EXPECT_EQ(memcmp(back.finderInfo, "TEXTttxt", 8), 0);
    }
    if (c.result == noErr && !c.finderInfo) {
      // Opening the resource fork works even under a 255-byte name. The write is what needs the
      // sidecar, whose name would take 257 bytes, so the error shows up there.
      FSIORefNum fork = Open(created, true, fsRdWrPerm);
      EXPECT_EQ(Write(fork, "rsrc"), c.bytes > 253 ? errFSNameTooLong : noErr);
      EXPECT_EQ(FSCloseFork(fork), noErr);
    }
    if (c.result == noErr) {
      EXPECT_EQ(FSDeleteObject(&created), noErr);
    }
    // Looks at the whole folder, so a leftover sidecar would be noticed as well as a leftover
    // file. It also means that the next case starts from an empty folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir())) << "nothing is left behind";
  }
}

TEST_F(CatalogTest, CreationNeedsAnExistingFolderAndAFreeName) {
  FSRef file = MakeFile("file", "keep");
  ASSERT_EQ(mkdir(Path("gone").c_str(), 0777), 0);
  // The reference has to be taken while the folder exists; removing the folder afterwards gives a
  // parent reference that leads nowhere.
  FSRef gone = Ref(Path("gone"));
  ASSERT_EQ(rmdir(Path("gone").c_str()), 0);
  FSRef folder = Ref(dir());
  EXPECT_EQ(Create(folder, u"file"), dupFNErr);
  // A refused duplicate must not truncate or replace the file that already has the name.
  EXPECT_EQ(ReadFile(Path("file")), "keep");
  EXPECT_EQ(Create(file, u"child"), errFSNotAFolder);
  EXPECT_EQ(Create(gone, u"child"), fnfErr);
  FSCatalogInfo info;
  memset(&info, 0, sizeof(info));
  std::u16string name = u"x";
  // Finder info is announced but no record is passed. The call after it passes a record but asks
  // to set data sizes, which creation does not accept.
  EXPECT_EQ(FSCreateFileUnicode(&folder, 1, reinterpret_cast<const UniChar *>(name.data()), kFSCatInfoFinderInfo,
                                nullptr, nullptr, nullptr),
            paramErr);
  EXPECT_EQ(FSCreateFileUnicode(&folder, 1, reinterpret_cast<const UniChar *>(name.data()), kFSCatInfoDataSizes, &info,
                                nullptr, nullptr),
            errFSBadInfoBitmap);
  EXPECT_FALSE(Exists(Path("x")));
}

TEST_F(CatalogTest, DeletionRemovesFilesAndEmptyFolders) {
  FSRef file = MakeFile("file", "x");
  ASSERT_EQ(mkdir(Path("empty").c_str(), 0777), 0);
  FSRef empty = Ref(Path("empty"));
  EXPECT_EQ(FSDeleteObject(&file), noErr);
  EXPECT_FALSE(Exists(Path("file")));
  EXPECT_EQ(FSDeleteObject(&empty), noErr);
  EXPECT_FALSE(Exists(Path("empty")));
  // The reference outlives its file, and using it again reports a missing file.
  EXPECT_EQ(FSDeleteObject(&file), fnfErr) << "already gone";
}

TEST_F(CatalogTest, DeletionRefusesBusyObjects) {
  ASSERT_EQ(mkdir(Path("full").c_str(), 0777), 0);
  WriteFile(Path("full/inside"), "x");
  FSRef full = Ref(Path("full"));
  EXPECT_EQ(FSDeleteObject(&full), fBsyErr);
  EXPECT_TRUE(Exists(Path("full/inside")));

  FSRef root = Ref("/");
  EXPECT_EQ(FSDeleteObject(&root), fBsyErr);

  // An open path on either fork makes the file busy, even one that can just read. In the resource
  // round the fork has no bytes, so it is the path and not the content that blocks deletion. The
  // file is made anew each time because the round before deleted it.
  for (bool resource : {false, true}) {
    SCOPED_TRACE(resource);
    FSRef file = MakeFile("open", "x");
    FSIORefNum fork = Open(file, resource, fsRdPerm);
    EXPECT_EQ(FSDeleteObject(&file), fBsyErr);
    EXPECT_TRUE(Exists(Path("open")));
    ASSERT_EQ(FSCloseFork(fork), noErr);
    EXPECT_EQ(FSDeleteObject(&file), noErr);
  }
}

}  // namespace
}  // namespace fmtest
