// At every host version the plugin distinguishes, and with no version: the
// classes register, and a host program opens files by folderitem and by
// path, moves blocks, strings and integers in both byte orders, reads the
// fork sizes, and finds the resource fork and Finder info in the sidecar.

#include "plugin_test.h"

namespace lbs_test {
namespace {

// Runs each TEST_P below once per entry of kHostVersions. The fixture's SetUp calls Options, so
// the version is in place before the bundle is loaded.
class PluginTour : public PluginTest, public ::testing::WithParamInterface<HostVersion> {
 protected:
  HostOptions Options() const override {
    HostOptions options;
    // The "none" entry passes an empty optional on, which stands for a host that gives no version.
    options.version = GetParam().version;
    return options;
  }
};

TEST_P(PluginTour, ClassesRegisterWithEveryMember) {
  const hostemu::ClassInfo *stream = host().FindClass("LargeBinaryStreamQZT");
  ASSERT_NE(stream, nullptr);
  // The member counts are exact, so adding or removing a declaration in the plugin means changing
  // them here.
  EXPECT_EQ(stream->properties.size(), 7u);
  EXPECT_EQ(stream->methods.size(), 16u);
  EXPECT_EQ(stream->sharedMethods.size(), 10u);

  const hostemu::ClassInfo *resStream = host().FindClass("ResStreamQZT");
  ASSERT_NE(resStream, nullptr);
  // The subclass points at the very class found above and declares nothing itself; what tests call
  // on such a stream comes from the parent.
  EXPECT_EQ(resStream->super, stream);
  EXPECT_TRUE(resStream->properties.empty());
  EXPECT_TRUE(resStream->methods.empty());
  EXPECT_TRUE(resStream->sharedMethods.empty());

  EXPECT_EQ(host().ExtensionMethods("FolderItem").size(), 15u);
  EXPECT_TRUE(host().diagnostics().empty()) << host().diagnostics().front();
}

TEST_P(PluginTour, BlocksAndStringsByFolderitem) {
  Value stream = Create("tour");
  EXPECT_EQ(Length(stream), 0);
  Write(stream, "block:");
  // The accented letter takes two bytes in UTF-8, so this string is 5 bytes long and the file 6 +
  // 5 = 11.
  Call(stream, "Write", {Text("caf\xC3\xA9")});
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(Length(stream), 11);
  Close(stream);
  EXPECT_EQ(ReadFile("tour"), "block:caf\xC3\xA9");

  Value reader = Open("tour", false);
  EXPECT_EQ(Read(reader, 6), "block:");
  CallResult text = Call(reader, "Read", {Value::Integer(5)});
  EXPECT_EQ(host().StringBytes(text.value), "caf\xC3\xA9");
  // The two reads took 6 and 5 bytes, exactly the file, so the position is at the end without a
  // short read.
  EXPECT_EQ(Get(reader, "EOF").value.boolean(), true);
}

TEST_P(PluginTour, IntegersInBothByteOrdersByPath) {
  CallResult created = Shared("Create", {Text(PathOf("numbers")), Text("BINA"), Text("????")});
  ASSERT_FALSE(created.value.isNil());
  Value stream = created.value;
  Call(stream, "WriteLong", {Value::Integer(0x01020304)});
  Call(stream, "WriteShort", {Value::Integer(-2)});
  // The order is switched in the middle of the file and affects only what is written from here on.
  // -2 is 0xFFFE as a short, so it was stored as FF FE before and is stored as FE FF now.
  Set(stream, "LittleEndian", Value::Boolean(true));
  Call(stream, "WriteLong", {Value::Integer(0x01020304)});
  Call(stream, "WriteShort", {Value::Integer(-2)});
  Call(stream, "WriteByte", {Value::Integer(0x80)});
  Close(stream);
  // 4 + 2 bytes big-endian, the same 6 little-endian and one single byte make 13.
  EXPECT_EQ(ReadFile("numbers"), std::string("\x01\x02\x03\x04\xFF\xFE\x04\x03\x02\x01\xFE\xFF\x80", 13));

  CallResult opened = Shared("Open", {Text(PathOf("numbers")), Value::Boolean(false)});
  ASSERT_FALSE(opened.value.isNil());
  Value reader = opened.value;
  EXPECT_EQ(Call(reader, "ReadLong").value.integer(), 0x01020304);
  // ReadShort extends the sign, giving -2 and not 65534; ReadByte further down does not, giving
  // 128 for 0x80.
  EXPECT_EQ(Call(reader, "ReadShort").value.integer(), -2);
  Set(reader, "LittleEndian", Value::Boolean(true));
  EXPECT_EQ(Call(reader, "ReadLong").value.integer(), 0x01020304);
  EXPECT_EQ(Call(reader, "ReadShort").value.integer(), -2);
  EXPECT_EQ(Call(reader, "ReadByte").value.integer(), 0x80);
  EXPECT_EQ(Lasterror(reader), 0);
}

// Writes the resource fork first and the data fork second, then reads both files from disk, so
// each fork must have left the other alone.
TEST_P(PluginTour, ResourceForkAndFinderInfoLandInTheSidecar) {
  CallResult created = Call(Item("doc"), "CreateResStreamQZT", {Text("TEXT"), Text("ttxt")});
  ASSERT_FALSE(created.value.isNil());
  Write(created.value, "resource bytes");
  Close(created.value);

  // Opening succeeds because creating the resource stream also made the file itself, with nothing
  // in its data fork.
  Value data = Open("doc", true);
  Write(data, "data");
  Close(data);

  EXPECT_EQ(ReadFile("doc"), "data");
  AppleDouble sidecar = ReadAppleDouble(ReadFile("._doc"));
  ASSERT_TRUE(sidecar.valid);
  // Asserted because the next line dereferences the optional; the same goes for the Finder info.
  ASSERT_TRUE(sidecar.resourceFork);
  EXPECT_EQ(*sidecar.resourceFork, "resource bytes");
  ASSERT_TRUE(sidecar.finderInfo);
  ASSERT_GE(sidecar.finderInfo->size(), 8u);
  // Finder info starts with the file type in bytes 0 to 3 and the creator in bytes 4 to 7, as
  // given at creation.
  EXPECT_EQ(BigEndian32(*sidecar.finderInfo, 0), FourCC("TEXT"));
  EXPECT_EQ(BigEndian32(*sidecar.finderInfo, 4), FourCC("ttxt"));

  CallResult resource = Shared("OpenAsResStream", {Text(PathOf("doc")), Value::Boolean(false)});
  ASSERT_FALSE(resource.value.isNil());
  // Asks for 100 bytes and gets the 14 there are.
  EXPECT_EQ(Read(resource.value, 100), "resource bytes");
}

TEST_P(PluginTour, ForkSizes) {
  WriteFile("sized", "0123456789");
  Value resource = Call(Item("sized"), "OpenAsResStreamQZT", {Value::Boolean(true)}).value;
  ASSERT_FALSE(resource.isNil());
  // Three bytes beside the ten of the data fork make the sizes 10, 3 and 13, so a method that
  // mixed up the forks would give a different number.
  Write(resource, "abc");
  Close(resource);

  Value item = Item("sized");
  EXPECT_EQ(Call(item, "LogicalFileDataLengthQZT").value.int64(), 10);
  EXPECT_EQ(Call(item, "LogicalFileResLengthQZT").value.int64(), 3);
  EXPECT_EQ(Call(item, "LogicalFileTotalLengthQZT").value.int64(), 13);
  EXPECT_EQ(Call(item, "CompressedFileLengthQZT").value.int64(), 13);
  // Physical sizes are what the volume allocated, as the File Manager says.
  FSCatalogInfo catalog = CatalogOf("sized");
  // Compared with the catalog rather than a constant, since the allocation block size depends on
  // the volume.
  int64_t dataPhysical = Call(item, "PhysicalFileDataLengthQZT").value.int64();
  int64_t rsrcPhysical = Call(item, "PhysicalFileResLengthQZT").value.int64();
  EXPECT_EQ(dataPhysical, static_cast<int64_t>(catalog.dataPhysicalSize));
  EXPECT_EQ(rsrcPhysical, static_cast<int64_t>(catalog.rsrcPhysicalSize));
  EXPECT_EQ(Call(item, "PhysicalFileTotalLengthQZT").value.int64(), dataPhysical + rsrcPhysical);
}

// The members the programs above leave out, once each.
TEST_P(PluginTour, EveryOtherMemberAnswers) {
  // Here the shared method takes a folderitem, where the byte order test passed a path; both forms
  // have to be found by their argument types.
  Value stream = Shared("Create", {Item("f"), Text("TEXT"), Text("ttxt")}).value;
  ASSERT_FALSE(stream.isNil());
  EXPECT_TRUE(Get(stream, "CanWrite").value.boolean());
  Set(stream, "Yield", Value::Boolean(true));
  EXPECT_TRUE(Get(stream, "Yield").value.boolean());
  Set(stream, "Yield", Value::Boolean(false));  // yielding transfers: yield_test.cc
  Write(stream, "0123456789");
  SetPosition(stream, 4);
  EXPECT_EQ(Position(stream), 4);
  Call(stream, "Flush");
  EXPECT_EQ(Lasterror(stream), 0);
  Call(stream, "Allocate", {Value::Int64(100), Value::Integer(0)});
  EXPECT_EQ(Lasterror(stream), 0);
  CallResult geometry =
      Call(stream, "QueryDiskGeometry",
           {Value::Int64(9), Value::Integer(9), Value::Integer(9), Value::Integer(9), Value::Integer(9)});
  EXPECT_FALSE(geometry.value.boolean());
  ASSERT_EQ(geometry.args.size(), 5u);
  EXPECT_EQ(geometry.args[0].int64(), 0);
  EXPECT_EQ(geometry.args[4].integer(), 0);
  EXPECT_FALSE(Call(stream, "LockFileExclusive").value.boolean());
  EXPECT_FALSE(Call(stream, "UnlockFileExclusive").value.boolean());
  EXPECT_EQ(Lasterror(stream), -1);
  Close(stream);

  // Nil type and creator are accepted. The file exists already, and its resource fork is created
  // beside the data.
  Value resource = Shared("CreateResStream", {Text(PathOf("f")), Value(), Value()}).value;
  ASSERT_FALSE(resource.isNil());
  Write(resource, "rsrc");
  Close(resource);
  Value data = Shared("Open", {Item("f"), Value::Boolean(true)}).value;
  ASSERT_FALSE(data.isNil());
  Write(data, "data");
  Close(data);
  Value reader = Shared("OpenAsResStream", {Item("f"), Value::Boolean(false)}).value;
  ASSERT_FALSE(reader.isNil());
  EXPECT_EQ(Read(reader, 10), "rsrc");
  Close(reader);
  // The same call by folderitem, for a file that does not exist yet.
  Value other = Shared("CreateResStream", {Item("g"), Value(), Value()}).value;
  ASSERT_FALSE(other.isNil());
  Close(other);

  Value item = Item("f");
  EXPECT_FALSE(Call(item, "IsCompressedFileQZT").value.boolean());
  EXPECT_FALSE(Call(item, "IsEncryptedFileQZT").value.boolean());
  Call(item, "DeleteResourceForkQZT");
  // A deleted fork reads as length 0, not as an error the host program would see.
  EXPECT_EQ(Call(item, "LogicalFileResLengthQZT").value.int64(), 0);
  Call(item, "DeleteDataForkQZT");
  EXPECT_EQ(Call(item, "LogicalFileDataLengthQZT").value.int64(), 0);
  WriteFile("h", "0123");
  Shared("DeleteDataFork", {Item("h")});
  Shared("DeleteResourceFork", {Item("h")});
  // The data fork is emptied and the file stays: ReadFile would fail the test if it were gone.
  // This file had no resource fork to delete.
  EXPECT_EQ(ReadFile("h"), "");
}

INSTANTIATE_TEST_SUITE_P(HostVersions, PluginTour, ::testing::ValuesIn(kHostVersions),
                         [](const ::testing::TestParamInfo<HostVersion> &param) {
                           // The label becomes part of the test name, where gtest accepts only
                           // letters, digits and underscores and wants each name once.
                           return std::string(param.param.label);
                         });

}  // namespace
}  // namespace lbs_test
