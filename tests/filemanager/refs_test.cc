// FSRefs: making them from paths, refusing zero and stale ones, node IDs.
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fm_fixture.h"

namespace fmtest {
namespace {

// Adds nothing to the shared fixture. The tests mostly tell objects apart by node ID, catalog
// answers and result codes, not by the bytes of a reference.
class RefsTest : public FileManagerTest {};

// Hands back the status unchecked, so that tests can also feed it paths that must fail. A null
// isDirectory is passed straight on.
OSStatus MakeRef(const std::string &path, FSRef *ref, Boolean *isDirectory) {
  return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), ref, isDirectory);
}

// The info is zeroed first so that a failed call does not leave the result to stack contents. The
// failure is recorded but does not stop the test.
UInt32 NodeIdOf(const FSRef &ref) {
  FSCatalogInfo info;
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  return info.nodeID;
}

TEST_F(RefsTest, PathMakeRefFindsWhatIsThereAndNothingElse) {
  WriteFile(Path("file"), "x");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  ASSERT_EQ(symlink(Path("file").c_str(), Path("link").c_str()), 0);
  // The target is never made, so this link itself exists while following it finds nothing: the
  // result has to be fnfErr, as for a missing file.
  ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling").c_str()), 0);
  struct Case {
    std::string path;
    OSStatus result;
    Boolean isDirectory;
  } cases[] = {
      {Path("file"), noErr, false},        {Path("folder"), noErr, true},
      {Path("folder") + "/", noErr, true}, {Path("folder") + "/../file", noErr, false},
      {Path("link"), noErr, false},        {Path("missing"), fnfErr, false},
      {Path("dangling"), fnfErr, false},   {Path("file") + "/child", fnfErr, false},
      {Path("file") + "/", fnfErr, false}, {"", fnfErr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    FSRef ref;
    // 99 is neither true nor false, so a successful call that forgot to set the flag would fail
    // the comparison below. After an error the flag is not examined.
    Boolean isDirectory = 99;
    EXPECT_EQ(MakeRef(c.path, &ref, &isDirectory), c.result);
    if (c.result == noErr) {
      EXPECT_EQ(isDirectory, c.isDirectory);
    }
  }
  FSRef ref;
  EXPECT_EQ(MakeRef(Path("file"), &ref, nullptr), noErr) << "isDirectory may be null";
  EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
}

TEST_F(RefsTest, SymbolicLinksAreFollowedToTheirTarget) {
  FSRef target = MakeFile("file", "0123456789");
  // The target is relative, so it resolves against the folder holding the link and not the current
  // folder of the test process.
  ASSERT_EQ(symlink("file", Path("link").c_str()), 0);
  FSRef link = Ref(Path("link"));
  EXPECT_EQ(NodeIdOf(link), NodeIdOf(target));
  // Ten is the length of the target's contents. The link itself would report 4, the length of the
  // string "file" it stores.
  EXPECT_EQ(CatalogInfo(link, kFSCatInfoDataSizes).dataLogicalSize, 10u);
}

TEST_F(RefsTest, RelativePathsAreTakenAgainstTheCurrentFolder) {
  FSRef absolute = MakeFile("file", "x");
  // The current folder belongs to the whole process, so it is saved here and restored before
  // anything is checked. An assertion failing in between would leave later tests running in the
  // wrong folder.
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir(dir().c_str()), 0);
  FSRef relative;
  OSStatus result = MakeRef("file", &relative, nullptr);
  // Writes over the reference made from "file", so the node ID comparison at the end is about the
  // "./file" form. The first form is checked by its status alone.
  OSStatus dotted = MakeRef("./file", &relative, nullptr);
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_EQ(result, noErr);
  EXPECT_EQ(dotted, noErr);
  // Taken at the time of the call: the reference still works from elsewhere.
  EXPECT_EQ(NodeIdOf(relative), NodeIdOf(absolute));
}

TEST_F(RefsTest, AllZeroReferenceNamesNothingForEveryCall) {
  FSRef zero;
  memset(&zero, 0, sizeof(zero));
  FSRef garbage;
  // A non-zero pattern shows that references are really validated, and not just compared with
  // zero.
  memset(&garbage, 0xA5, sizeof(garbage));
  for (const FSRef *ref : {&zero, &garbage}) {
    FSIORefNum fork = 0;
    EXPECT_EQ(FSOpenFork(ref, 0, nullptr, fsRdPerm, &fork), errFSBadFSRef);
    FSCatalogInfo info;
    FSRef parent;
    EXPECT_EQ(FSGetCatalogInfo(ref, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent), errFSBadFSRef);
    std::u16string name = U16("new");
    FSRef created;
    // Here the bad reference stands for the parent folder, so creation has to refuse it before it
    // makes anything.
    EXPECT_EQ(
        FSCreateFileUnicode(ref, static_cast<UniCharCount>(name.size()), reinterpret_cast<const UniChar *>(name.data()),
                            kFSCatInfoNone, nullptr, &created, nullptr),
        errFSBadFSRef);
    EXPECT_EQ(FSDeleteObject(ref), errFSBadFSRef);
  }
}

TEST_F(RefsTest, DeletedOrReplacedObjectsAreRefused) {
  FSRef deleted = MakeFile("deleted", "x");
  FSRef replaced = MakeFile("replaced", "old");
  // Deleted through the File Manager and made again at once: the inode
  // number and even the birth time may be reused.
  FSRef recreated = MakeFile("recreated", "old");
  // Three ways to go stale: this file is deleted and remade under its name, the next is unlinked
  // with nothing in its place, and the last has another file renamed over it.
  ASSERT_EQ(FSDeleteObject(&recreated), noErr);
  WriteFile(Path("recreated"), "new");
  ASSERT_EQ(unlink(Path("deleted").c_str()), 0);
  WriteFile(Path("newer"), "new");
  ASSERT_EQ(rename(Path("newer").c_str(), Path("replaced").c_str()), 0);
  for (const FSRef *ref : {&deleted, &replaced, &recreated}) {
    SCOPED_TRACE(ref == &deleted ? "deleted" : ref == &replaced ? "replaced" : "recreated");
    FSIORefNum fork = 0;
    EXPECT_EQ(FSOpenFork(ref, 0, nullptr, fsRdPerm, &fork), fnfErr);
    FSCatalogInfo info;
    EXPECT_EQ(FSGetCatalogInfo(ref, kFSCatInfoDataSizes, &info, nullptr, nullptr, nullptr), fnfErr);
    // The path may lead to a live object again, so deleting by a stale reference must fail and not
    // remove the newcomer.
    EXPECT_EQ(FSDeleteObject(ref), fnfErr);
  }
  EXPECT_EQ(ReadFile(Path("replaced")), "new") << "the new object is not touched";
  // A fresh reference names the new object.
  EXPECT_EQ(CatalogInfo(Ref(Path("replaced")), kFSCatInfoDataSizes).dataLogicalSize, 3u);
}

TEST_F(RefsTest, VolumeRootIsNodeTwoWithoutParent) {
  FSRef root = Ref("/");
  FSCatalogInfo info;
  FSRef parent;
  // Filled with a non-zero pattern so that the all-zero parent expected below can only come from
  // the call writing it.
  memset(&parent, 0x55, sizeof(parent));
  ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNodeID | kFSCatInfoParentDirID | kFSCatInfoNodeFlags, &info, nullptr,
                             nullptr, &parent),
            noErr);
  EXPECT_EQ(info.nodeID, static_cast<UInt32>(fsRtDirID));
  EXPECT_EQ(info.parentDirID, 1u);
  EXPECT_TRUE(info.nodeFlags & kFSNodeIsDirectoryMask);
  FSRef zero;
  memset(&zero, 0, sizeof(zero));
  EXPECT_EQ(memcmp(&parent, &zero, sizeof(zero)), 0);
  // /proc is a mount point, so the root of a volume too.
  struct stat procSt, rootSt;
  // The check runs only where /proc exists on a device other than that of "/". Elsewhere it would
  // be an ordinary folder and the expectation would not hold.
  if (stat("/proc", &procSt) == 0 && stat("/", &rootSt) == 0 && procSt.st_dev != rootSt.st_dev) {
    EXPECT_EQ(NodeIdOf(Ref("/proc")), static_cast<UInt32>(fsRtDirID));
  }
}

TEST_F(RefsTest, NothingButAVolumeRootIsNodeTwo) {
  FSRef file = MakeFile("file");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  FSRef folder = Ref(Path("folder"));
  EXPECT_NE(NodeIdOf(file), static_cast<UInt32>(fsRtDirID));
  EXPECT_NE(NodeIdOf(folder), static_cast<UInt32>(fsRtDirID));
  EXPECT_NE(NodeIdOf(file), NodeIdOf(folder));
  // ext4 gives its lost+found a reserved inode number (11): a node ID below
  // 16 would look like one of HFS's own.
  struct stat st;
  // Runs only where the folder exists and its inode number is really below 16. Otherwise the ID
  // would show nothing about moving low numbers out of the way.
  if (stat("/lost+found", &st) == 0 && st.st_ino < 16) {
    EXPECT_GE(NodeIdOf(Ref("/lost+found")), 16u);
  }
}

TEST_F(RefsTest, CatalogNamesTheParentAndTheLeaf) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  WriteFile(Path("folder/caf\xC3\xA9"), "x");
  FSRef file = Ref(Path("folder/caf\xC3\xA9"));
  FSCatalogInfo info;
  HFSUniStr255 name;
  FSRef parent;
  ASSERT_EQ(FSGetCatalogInfo(&file, kFSCatInfoParentDirID, &info, &name, nullptr, &parent), noErr);
  // The length counts UTF-16 units: the name takes five bytes in UTF-8 but four units here, as the
  // accented letter is one unit.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name.unicode), name.length), u"caf\u00E9");
  EXPECT_EQ(NodeIdOf(parent), NodeIdOf(Ref(Path("folder"))));
  // The parent is reached by two routes, as a reference and as an ID in the info, and both have to
  // agree with a lookup of the folder by path.
  EXPECT_EQ(info.parentDirID, NodeIdOf(parent));
  // Asking for nothing, with every output null, is a valid call and amounts to testing that the
  // reference still holds.
  EXPECT_EQ(FSGetCatalogInfo(&file, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), noErr);
}

}  // namespace
}  // namespace fmtest
