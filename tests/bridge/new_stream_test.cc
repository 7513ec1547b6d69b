// NewStreamOnFork on forks the test opens itself, with each permission the
// File Manager can report: "CanWrite" follows the write bit alone, and the
// stream owns the fork from then on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "file_manager.h"
#include "files/new_stream.h"
#include "plugin_host.h"
#include "temp_folder.h"

namespace {

using hostemu::Kind;
using hostemu::Value;

// Opens a real file's data fork with a given permission, hands the fork number to NewStreamOnFork
// and checks the stream through the host. The fixture makes a four-byte file for each test, and
// OpenFork reaches it through the File Manager. After the hand-over the test must not close the
// fork itself, except to prove that the stream's Close already did.
struct PermissionCase {
  const char *name;
  SInt8 permission;
  bool canWrite;
};

class NewStreamPermission : public testing::TestWithParam<PermissionCase> {
 protected:
  void SetUp() override {
    folder_.emplace();
    dir_ = folder_->path();
    std::ofstream(dir_ / "f", std::ios::binary) << "0123";
  }
  void TearDown() override { folder_.reset(); }

  // Opens the data fork of the test's file with the case's permission.
  FSIORefNum OpenFork() const {
    const std::string path = (dir_ / "f").string();
    FSRef ref;
    HFSUniStr255 dataFork;
    FSIORefNum forkRef = 0;
    // These checks are non-fatal because gtest's fatal ones cannot be used in a function that
    // returns a value. A failed open shows as a zero fork number, which the test rejects.
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr);
    EXPECT_EQ(FSGetDataForkName(&dataFork), noErr);
    EXPECT_EQ(FSOpenFork(&ref, dataFork.length, dataFork.unicode, GetParam().permission, &forkRef), noErr);
    return forkRef;
  }

  std::optional<lbs_testing::TempFolder> folder_;
  std::filesystem::path dir_;
};

TEST_P(NewStreamPermission, CanWriteIsTheWriteBitAndTheStreamOwnsTheFork) {
  PluginHost plugin(HostAt(2013.03));
  const FSIORefNum forkRef = OpenFork();
  ASSERT_NE(forkRef, 0);
  hostemu::Accounting before = plugin.Snapshot();
  {
    // The inner scope releases the stream before the accounting is compared; a stream still alive
    // would count as a difference.
    Value stream = Value::Adopt(Kind::Object, NewStreamOnFork(forkRef));
    ASSERT_FALSE(stream.isNil());
    EXPECT_EQ(plugin.host.Get(stream, "CanWrite").value.boolean(), GetParam().canWrite);
    EXPECT_EQ(plugin.host.Get(stream, "Length").value.int64(), 4) << "the stream works on the fork given";

    ASSERT_TRUE(plugin.host.Call(stream, "Close").ok());
    EXPECT_EQ(plugin.host.Get(stream, "Lasterror").value.integer(), 0);
    // A second close must fail, which shows that the fork did not stay open.
    EXPECT_NE(FSCloseFork(forkRef), noErr) << "the stream's Close closed the fork";
  }
  plugin.ExpectSettled(before);
}

// The permissions are 1 for read, 2 for write and 3 for both, so the write bit 2 is set in the
// last two. Write alone must therefore report true.
INSTANTIATE_TEST_SUITE_P(Permissions, NewStreamPermission,
                         testing::Values(PermissionCase{"Read", fsRdPerm, false},
                                         PermissionCase{"Write", fsWrPerm, true},
                                         PermissionCase{"ReadWrite", fsRdWrPerm, true}),
                         [](const testing::TestParamInfo<PermissionCase> &tp) { return std::string(tp.param.name); });

}  // namespace
