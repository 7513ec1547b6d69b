// The folderitem size methods, the compression and encryption queries, and
// fork emptying, by extension method and by shared method.

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "child_process.h"

#include "fm_testing.h"
#include "plugin_test.h"

namespace lbs_test {
namespace {

using PluginForkSizes = PluginTest;

// Calls the fork methods on nil, missing, ordinary and failing items and checks both the value
// returned and whether an exception was raised. The size methods share this table, so the nil,
// missing and failing cases cover all of them. Sizes are compared with known byte counts or with
// the File Manager's own catalog. Emptying is checked by reading the file afterwards, because most
// of its failures raise nothing. Faults are injected just before the call they are meant for.
const char *const kSizeMethods[] = {
    "CompressedFileLengthQZT", "PhysicalFileDataLengthQZT",  "LogicalFileDataLengthQZT",  "PhysicalFileResLengthQZT",
    "LogicalFileResLengthQZT", "PhysicalFileTotalLengthQZT", "LogicalFileTotalLengthQZT",
};

// Three behaviours for nil: the size methods give 0 and raise, the two queries answer false and
// raise nothing, and the emptying methods raise with a message of their own.
TEST_F(PluginForkSizes, NilFolderitem) {
  for (const char *method : kSizeMethods) {
    CallResult result = Extension(Value(), method);
    EXPECT_EQ(result.value.int64(), 0) << method;
    // Stops here when nothing was raised, since the next lines dereference the exception.
    ASSERT_TRUE(result.exception) << method;
    EXPECT_EQ(result.exception->className, "NilObjectException");
    EXPECT_EQ(result.exception->message, "folderitem is nil") << method;
  }
  for (const char *method : {"IsCompressedFileQZT", "IsEncryptedFileQZT"}) {
    CallResult result = Extension(Value(), method);
    EXPECT_FALSE(result.value.boolean()) << method;
    EXPECT_FALSE(result.exception) << method;
  }
  for (const char *method : {"DeleteDataForkQZT", "DeleteResourceForkQZT"}) {
    CallResult result = Extension(Value(), method);
    ASSERT_TRUE(result.exception) << method;
    EXPECT_EQ(result.exception->className, "NilObjectException");
    EXPECT_EQ(result.exception->message, "file parameter is nil") << method;
  }
  for (const char *method : {"DeleteDataFork", "DeleteResourceFork"}) {
    CallResult result = Shared(method, {Value()});
    ASSERT_TRUE(result.exception) << method;
    EXPECT_EQ(result.exception->message, "file parameter is nil") << method;
  }
}

// Unlike nil, an item that is not on disk raises nothing, from the size methods or from emptying.
TEST_F(PluginForkSizes, MissingItemIsZeroAndQuiet) {
  Value item = Item("absent");
  for (const char *method : kSizeMethods) {
    CallResult result = Call(item, method);
    EXPECT_EQ(result.value.int64(), 0) << method;
    EXPECT_FALSE(result.exception) << method;
  }
  for (const char *method : {"DeleteDataForkQZT", "DeleteResourceForkQZT"}) {
    EXPECT_FALSE(Call(item, method).exception) << method;
  }
  EXPECT_TRUE(Listing().empty()) << "emptying creates nothing";
}

// Measures the file twice, first with a data fork alone and then with 5000 bytes of resource fork
// added. The compressed length follows the total of both forks, 10 and then 5010, and not the data
// fork.
TEST_F(PluginForkSizes, SizesOfBothForks) {
  WriteFile("f", "0123456789");
  Value item = Item("f");
  EXPECT_EQ(Call(item, "LogicalFileDataLengthQZT").value.int64(), 10);
  EXPECT_EQ(Call(item, "LogicalFileResLengthQZT").value.int64(), 0);
  EXPECT_EQ(Call(item, "LogicalFileTotalLengthQZT").value.int64(), 10);
  EXPECT_EQ(Call(item, "CompressedFileLengthQZT").value.int64(), 10);
  EXPECT_FALSE(Call(item, "IsCompressedFileQZT").value.boolean());
  EXPECT_FALSE(Call(item, "IsEncryptedFileQZT").value.boolean());

  Value resource = Call(item, "OpenAsResStreamQZT", {Value::Boolean(true)}).value;
  ASSERT_FALSE(resource.isNil());
  Write(resource, std::string(5000, 'r'));
  Close(resource);
  // Taken after the resource stream is closed. Physical sizes depend on how the volume allocates
  // space, so the expected values come from this catalog and not from constants.
  FSCatalogInfo catalog = CatalogOf("f");
  struct Case {
    const char *method;
    int64_t size;
  } cases[] = {
      {"LogicalFileDataLengthQZT", 10},
      {"LogicalFileResLengthQZT", 5000},
      {"LogicalFileTotalLengthQZT", 5010},
      {"CompressedFileLengthQZT", 5010},
      {"PhysicalFileDataLengthQZT", static_cast<int64_t>(catalog.dataPhysicalSize)},
      {"PhysicalFileResLengthQZT", static_cast<int64_t>(catalog.rsrcPhysicalSize)},
      {"PhysicalFileTotalLengthQZT", static_cast<int64_t>(catalog.dataPhysicalSize + catalog.rsrcPhysicalSize)},
  };
  for (const Case &c : cases) EXPECT_EQ(Call(item, c.method).value.int64(), c.size) << c.method;
  // Keeps the physical comparisons meaningful: if the catalog reported zero, methods that wrongly
  // return zero would match it.
  EXPECT_GE(catalog.rsrcPhysicalSize, 5000u);
}

TEST_F(PluginForkSizes, CatalogFailureGivesZero) {
  WriteFile("f", "0123456789");
  Value item = Item("f");
  for (const char *method : kSizeMethods) {
    // Armed again before each method. The file holds ten bytes, so a zero data or total size
    // cannot be its true size.
    ASSERT_EQ(FMTestFailCalls("FSGetCatalogInfo", 0, 1, ioErr), noErr);
    EXPECT_EQ(Call(item, method).value.int64(), 0) << method;
  }
  // The other way to fail: the folderitem never becomes an FSRef, so there is no file to ask
  // about.
  ASSERT_TRUE(host().FailCalls("REALFSRefFromFolderItem", 0, 1));
  EXPECT_EQ(Call(item, "LogicalFileDataLengthQZT").value.int64(), 0);
}

TEST_F(PluginForkSizes, EmptyingNeedsOnlyWriteAccess) {
  // A file one may write and not read, emptied by a process that file
  // permissions apply to.
  WriteFile("f", "0123456789");
  // Write permission for everyone and read permission for no one, so opening the fork for reading
  // as well would be refused.
  ASSERT_EQ(chmod(PathOf("f").c_str(), 0222), 0);
  Value item = Item("f");
  // Dropping privileges happens in a child process, so the test process keeps its own. Results
  // come back as the exit status, because a gtest failure recorded in the child would not reach
  // the parent.
  int status = lbs_testing::RunInChild([&] {
    if (!lbs_testing::BecomeUnprivileged(std::filesystem::path(PathOf("f")).parent_path()))
      return lbs_testing::kCannotDropPrivileges;
    // Status 0 shows only that nothing was raised. A refused open is quiet too, so the proof of
    // emptying is the file's content, read at the end.
    return host().Call(item, "DeleteDataForkQZT").exception ? 1 : 0;
  });
  if (status == lbs_testing::kCannotDropPrivileges)
    GTEST_SKIP() << "running as root, and cannot become nobody with the test folder in reach";
  EXPECT_EQ(status, 0);
  // Makes the file readable again, for a parent that is not root.
  ASSERT_EQ(chmod(PathOf("f").c_str(), 0644), 0);
  EXPECT_EQ(ReadFile("f"), "");
}

// Each pass writes 10 data bytes and 14 resource bytes, empties one fork and expects the other at
// its full length.
TEST_F(PluginForkSizes, EmptyingOneForkKeepsTheOther) {
  struct Case {
    const char *method;
    bool shared;
    bool dataFork;
  } cases[] = {{"DeleteDataForkQZT", false, true},
               {"DeleteResourceForkQZT", false, false},
               {"DeleteDataFork", true, true},
               {"DeleteResourceFork", true, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    Value stream = Create("f");
    Write(stream, "data bytes");
    Close(stream);
    Value resource = Call(Item("f"), "OpenAsResStreamQZT", {Value::Boolean(true)}).value;
    ASSERT_FALSE(resource.isNil());
    Write(resource, "resource bytes");
    Close(resource);

    CallResult result = c.shared ? Shared(c.method, {Item("f")}) : Call(Item("f"), c.method);
    EXPECT_FALSE(result.exception);
    // Despite their names, the methods set a fork's length to zero: the file itself stays, even
    // without data.
    ASSERT_TRUE(Exists("f"));
    Value item = Item("f");
    EXPECT_EQ(Call(item, "LogicalFileDataLengthQZT").value.int64(), c.dataFork ? 0 : 10);
    EXPECT_EQ(Call(item, "LogicalFileResLengthQZT").value.int64(), c.dataFork ? 14 : 0);
    AppleDouble sidecar = ReadAppleDouble(ReadFile("._f"));
    ASSERT_TRUE(sidecar.valid && sidecar.finderInfo);
    EXPECT_EQ(BigEndian32(*sidecar.finderInfo, 0), FourCC("TEXT")) << "the Finder info stays";
  }
}

// Goes through the steps of emptying and makes each fail in turn: the open, the fork's name, the
// file reference and the size change. The ten bytes must survive every time.
TEST_F(PluginForkSizes, EmptyingThatCannotOpenChangesNothing) {
  WriteFile("f", "0123456789");
  // The fault names fsWrPerm, the write-only access that EmptyingNeedsOnlyWriteAccess depends on.
  FMTestFault refusal{"FSOpenFork", 0, 1, afpAccessDenied, 0, fsWrPerm, kFMTestAnyFork};
  ASSERT_EQ(FMTestInjectFault(&refusal), noErr);
  CallResult result = Call(Item("f"), "DeleteDataForkQZT");
  EXPECT_FALSE(result.exception);
  EXPECT_EQ(ReadFile("f"), "0123456789");

  struct Case {
    const char *what;
    std::function<void()> inject;
  } cases[] = {
      {"fork name", [] { FMTestFailCalls("FSGetDataForkName", 0, 1, ioErr); }},
      {"folderitem reference", [this] { ASSERT_TRUE(host().FailCalls("REALFSRefFromFolderItem", 0, 1)); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.inject();
    Call(Item("f"), "DeleteDataForkQZT");
    EXPECT_EQ(ReadFile("f"), "0123456789");
  }

  // A refused size change is not reported, and the fork is still closed.
  ASSERT_EQ(FMTestFailCalls("FSSetForkSize", 0, 1, ioErr), noErr);
  EXPECT_FALSE(Call(Item("f"), "DeleteDataForkQZT").exception);
  EXPECT_EQ(ReadFile("f"), "0123456789");
  EXPECT_EQ(FMTestOpenForkCount(), 0);
}

}  // namespace
}  // namespace lbs_test
