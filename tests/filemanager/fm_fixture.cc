/*
 * Gives each test a folder of its own and thin helpers that turn paths and strings into File
 * Manager calls. Files are written through the ordinary file system, then addressed by a reference
 * taken from their path. Ref, Open and CatalogInfo expect success, while Write and Read hand back
 * the result code, so they also serve tests of refusals. Faults are cleared before and after each
 * test, and open forks are counted before the folder is removed.
 */
#include "fm_fixture.h"

#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fmtest {

// A file that cannot be opened gives an empty string, just as an empty file does; use Exists where
// the difference matters.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// lstat does not follow links, so a link whose target is missing still counts as existing.
bool Exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Widens char by char without decoding, so it is right for ASCII alone.
std::u16string U16(const std::string &ascii) { return std::u16string(ascii.begin(), ascii.end()); }

void FileManagerTest::SetUp() {
  FMTestResetFaults();
  folder_.emplace();
  dir_ = folder_->path().string();
}

void FileManagerTest::TearDown() {
  EXPECT_EQ(FMTestOpenForkCount(), 0) << "a fork was left open";
  FMTestResetFaults();
  folder_.reset();
}

FSRef FileManagerTest::Ref(const std::string &path) {
  FSRef ref;
  memset(&ref, 0, sizeof(ref));
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr) << path;
  return ref;
}

FSRef FileManagerTest::MakeFile(const std::string &name, const std::string &bytes) {
  WriteFile(Path(name), bytes);
  return Ref(Path(name));
}

FSIORefNum FileManagerTest::Open(const FSRef &ref, bool resource, SInt8 permission) {
  HFSUniStr255 forkName;
  EXPECT_EQ(resource ? FSGetResourceForkName(&forkName) : FSGetDataForkName(&forkName), noErr);
  FSIORefNum fork = 0;
  EXPECT_EQ(FSOpenFork(&ref, forkName.length, forkName.unicode, permission, &fork), noErr);
  return fork;
}

FSIORefNum FileManagerTest::OpenFile(const std::string &name, bool resource, SInt8 permission) {
  return Open(Ref(Path(name)), resource, permission);
}

OSErr FileManagerTest::Write(FSIORefNum fork, const std::string &bytes, UInt32 *actual) {
  FSForkIOParam pb;
  memset(&pb, 0, sizeof(pb));
  pb.forkRefNum = fork;
  pb.buffer = const_cast<char *>(bytes.data());
  pb.requestCount = static_cast<UInt32>(bytes.size());
  OSErr err = PBWriteForkSync(&pb);
  if (actual != nullptr) *actual = pb.actualCount;
  return err;
}

OSErr FileManagerTest::Read(FSIORefNum fork, UInt32 count, std::string *bytes) {
  bytes->assign(count, '\0');
  FSForkIOParam pb;
  memset(&pb, 0, sizeof(pb));
  pb.forkRefNum = fork;
  pb.buffer = bytes->data();
  pb.requestCount = count;
  OSErr err = PBReadForkSync(&pb);
  // The buffer was sized for the full request; cutting it to the actual count leaves just the
  // bytes that arrived.
  bytes->resize(pb.actualCount);
  return err;
}

FSCatalogInfo FileManagerTest::CatalogInfo(const FSRef &ref, FSCatalogInfoBitmap which) {
  FSCatalogInfo info;
  memset(&info, 0, sizeof(info));
  EXPECT_EQ(FSGetCatalogInfo(&ref, which, &info, nullptr, nullptr, nullptr), noErr);
  return info;
}

}  // namespace fmtest
