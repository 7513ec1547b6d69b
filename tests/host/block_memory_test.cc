// Where the host puts the bytes of memoryblocks, strings and string data, and
// that a block kept for reuse comes back as a new one should be.
#include <cstdint>
#include <cstring>
#include <string>

#include "support.h"

namespace hostemu::testing {
namespace {

uintptr_t Address(const void *p) { return reinterpret_cast<uintptr_t>(p); }

// A page or more starts on a page boundary, as large allocations do on the
// Mac; smaller memoryblocks and string data on 16 bytes.
TEST(BlockPlacement, PagesForLargeBytesSixteenForSmallOnes) {
  Host host;
  auto newBlock = Entry<newMemoryBlockProc>("newMemoryBlock");
  auto blockBytes = Entry<memoryBlockGetPtrProc>("memoryBlockGetPtr");
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  auto getData = Entry<PluginGetStringDataProc>("PluginGetStringData");
  auto dispose = Entry<PluginDisposeStringDataProc>("PluginDisposeStringData");
  for (int32_t size : {0, 1, 17, 512, 4095, 4096, 4097, 65536, 1 << 20, (1 << 20) + 3}) {
    SCOPED_TRACE(size);
    const uintptr_t alignment = size >= 4096 ? 4096 : 16;
    Value block = Value::Adopt(Kind::MemoryBlock, newBlock(size));
    ASSERT_FALSE(block.isNil());
    EXPECT_EQ(Address(blockBytes(static_cast<REALmemoryBlock>(block.handle()))) % alignment, 0u) << "memoryblock";

    const std::string text(static_cast<size_t>(size), 'x');
    Value string = Value::Adopt(Kind::String, build(text.data(), size));
    ASSERT_FALSE(string.isNil());
    EXPECT_EQ(host.StringBytes(string), text);
    const auto *record = reinterpret_cast<const REALstringRecord *>(string.handle());
    if (size >= 4096) {
      EXPECT_EQ(Address(record->storage + 1) % 4096, 0u) << "string text";
    }

    REALstringData data;
    ASSERT_TRUE(getData(static_cast<REALstring>(string.handle()), kREALTextEncodingUnknown, &data));
    EXPECT_EQ(Address(data.data) % alignment, 0u) << "string data";
    EXPECT_EQ(std::string(static_cast<const char *>(data.data), static_cast<size_t>(data.length)), text);
    dispose(&data);
  }
  EXPECT_TRUE(host.faults().empty());
}

class BlockReuse : public ::testing::TestWithParam<bool> {};

// A new memoryblock is all zeros whether its bytes are fresh or those of a
// block just given back; with the host's allocator the large ones are reused.
TEST_P(BlockReuse, ANewMemoryblockIsZeroWhereverItsBytesComeFrom) {
  HostOptions options;
  options.hostAllocator = GetParam();
  Host host(options);
  auto newBlock = Entry<newMemoryBlockProc>("newMemoryBlock");
  auto blockBytes = Entry<memoryBlockGetPtrProc>("memoryBlockGetPtr");
  auto unlock = Entry<REALUnlockObjectProc>("REALUnlockObject");
  for (int32_t size : {100, 1 << 20}) {
    SCOPED_TRACE(size);
    REALmemoryBlock first = newBlock(size);
    auto *bytes = static_cast<uint8_t *>(blockBytes(first));
    std::memset(bytes, 0xAB, static_cast<size_t>(size));
    unlock(reinterpret_cast<REALobject>(first));
    Value second = Value::Adopt(Kind::MemoryBlock, newBlock(size));
    const uint8_t *again = host.MemoryBlockBytes(second);
    if (GetParam() && size >= 4096) {
      EXPECT_EQ(again, bytes) << "the block given back is reused";
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(again), static_cast<size_t>(size)),
              std::string(static_cast<size_t>(size), '\0'));
  }
  EXPECT_TRUE(host.faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Allocator, BlockReuse, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &p) {
                           return p.param ? "HostAllocator" : "CLibraryDefaults";
                         });

}  // namespace
}  // namespace hostemu::testing
