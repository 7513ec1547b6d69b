// Streams on a sparse file beyond 4 GiB: positions and lengths above 2^32
// are read and written through the stream and reported by the size methods.

#include "plugin_test.h"

namespace lbs_test {
namespace {

using PluginLargeFiles = PluginTest;

constexpr int64_t k4GiB = int64_t{1} << 32;

TEST_F(PluginLargeFiles, PositionsAndLengthsAbove4GiB) {
  Value stream = Create("big");
  Set(stream, "Length", Value::Int64(k4GiB + 4096));
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(Length(stream), k4GiB + 4096);

  // A long across the 4 GiB boundary, and a block above it.
  SetPosition(stream, k4GiB - 2);
  Call(stream, "WriteLong", {Value::Integer(0x11223344)});
  EXPECT_EQ(Lasterror(stream), 0);
  EXPECT_EQ(Position(stream), k4GiB + 2);
  Write(stream, "beyond");
  EXPECT_EQ(Position(stream), k4GiB + 8);

  SetPosition(stream, k4GiB - 2);
  EXPECT_EQ(Call(stream, "ReadLong").value.integer(), 0x11223344);
  EXPECT_EQ(Read(stream, 6), "beyond");
  EXPECT_FALSE(Get(stream, "EOF").value.boolean());

  // Growing by a write at the end, then reading past it.
  SetPosition(stream, k4GiB + 4096);
  Call(stream, "Write", {Text("tail")});
  EXPECT_EQ(Length(stream), k4GiB + 4100);
  SetPosition(stream, k4GiB + 4098);
  EXPECT_EQ(Read(stream, 10), "il");
  EXPECT_EQ(Lasterror(stream), eofErr);
  EXPECT_TRUE(Get(stream, "EOF").value.boolean());
  Close(stream);

  Value item = Item("big");
  EXPECT_EQ(Call(item, "LogicalFileDataLengthQZT").value.int64(), k4GiB + 4100);
  EXPECT_EQ(Call(item, "LogicalFileTotalLengthQZT").value.int64(), k4GiB + 4100);
  EXPECT_LT(Call(item, "PhysicalFileDataLengthQZT").value.int64(), k4GiB) << "the file is sparse";
  EXPECT_EQ(std::filesystem::file_size(PathOf("big")), static_cast<uintmax_t>(k4GiB + 4100));

  Value reopened = Open("big", true);
  Set(reopened, "Length", Value::Int64(k4GiB + 1));
  EXPECT_EQ(Length(reopened), k4GiB + 1);
  SetPosition(reopened, k4GiB);
  EXPECT_EQ(Call(reopened, "ReadByte").value.integer(), 0x33) << "the third byte of the long";
  EXPECT_TRUE(Get(reopened, "EOF").value.boolean());
}

}  // namespace
}  // namespace lbs_test
