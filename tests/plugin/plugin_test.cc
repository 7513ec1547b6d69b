/*
 * Starts a new host with the plugin loaded for a test, makes calls through it and checks what each
 * one leaves behind. A call helper notes the host's live counts, makes the call and hands both to
 * Checked, which expects the old counts plus what the call returned. Shorthands such as Open, Read
 * and Length go through these helpers and get the same check. StartHost has to run before any host
 * value is made, and the values must be gone before StopHost, which expects all counts at zero.
 * The AppleDouble reader at the end works on plain bytes and needs no host.
 */
#include "plugin_test.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bundle_under_test.h"
#include "cf_testing.h"
#include "fm_testing.h"

namespace hostemu {
// Stands in hostemu because gtest finds PrintTo through the namespace of its argument; a failed
// comparison of two Accounting values then shows the counts by name.
void PrintTo(const Accounting &live, std::ostream *out) {
  *out << "{objects " << live.objects << ", strings " << live.strings << ", stringData " << live.stringData
       << ", stringLocks " << live.stringLocks << ", memoryBlocks " << live.memoryBlocks << ", folderItems "
       << live.folderItems << "}";
}
}  // namespace hostemu

namespace lbs_test {

const HostVersion kHostVersions[7] = {
    {"v2011_4", 2011.4},   {"v2012_0", 2012.0},   {"v2012_5", 2012.5},    {"v2013_0", 2013.0},
    {"v2013_01", 2013.01}, {"v2013_03", 2013.03}, {"none", std::nullopt},
};

void PrintTo(const HostVersion &version, std::ostream *out) { *out << version.label; }

void PluginTest::SetUp() {
  FMTestResetFaults();
  CFTestingResetFaults();
  folder_.emplace();
  dir_ = folder_->path();
  // Counted before the bundle loads, so an object made while loading must also be released by the
  // end of TearDown.
  cfObjectsAtStart_ = CFTestingLiveObjectCount();
  StartHost(Options());
}

void PluginTest::TearDown() {
  // Faults a test armed but did not use up are cleared first; otherwise they could hit the closing
  // of forks during the shutdown below.
  FMTestResetFaults();
  CFTestingResetFaults();
  StopHost();
  // Repeats the check in StopHost because that one is skipped when the test has abandoned its
  // host.
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  EXPECT_EQ(CFTestingLiveObjectCount(), cfObjectsAtStart_);
  folder_.reset();
}

void PluginTest::StopHost() {
  // There is no host on the first start from SetUp, nor after AbandonHost.
  if (!host_) return;
  // Every value of the test is gone: nothing the plugin took may remain, and
  // the streams' destructors have closed their forks.
  EXPECT_EQ(host_->Live(), hostemu::Accounting{});
  // The message is evaluated only when the expectation fails, so front() is not reached on an
  // empty list.
  EXPECT_TRUE(host_->faults().empty()) << host_->faults().front();
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  host_.reset();
}

void PluginTest::StartHost(HostOptions options) {
  StopHost();
  host_ = std::make_unique<hostemu::Host>(options);
  std::string error;
  // ASSERT_TRUE returns from this function alone. When SetUp made the call, gtest sees the fatal
  // failure and skips the test body.
  ASSERT_TRUE(host_->Load(lbs_testing::BundleUnderTest(LBS_BUNDLE_PATH), &error)) << error;
}

std::string PluginTest::PathOf(const std::string &name) const { return (dir_ / name).string(); }

void PluginTest::WriteFile(const std::string &name, const std::string &bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << name;
}

std::string PluginTest::ReadFile(const std::string &name) const {
  // Binary mode and stream buffer iterators keep each byte, whitespace and zeros included. A file
  // that cannot be opened fails the expectation and reads as "".
  std::ifstream in(PathOf(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool PluginTest::Exists(const std::string &name) const {
  std::error_code ignored;
  // symlink_status looks at the entry itself, so a link whose target is gone still exists here.
  // The error code overload keeps a failed lookup from throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(dir_ / name, ignored));
}

std::vector<std::string> PluginTest::Listing() const {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator promises no order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

FSCatalogInfo PluginTest::CatalogOf(const std::string &name) const {
  // Zeroed so that a failed lookup returns zeros. Only the fields named in the mask below are
  // requested.
  FSCatalogInfo info{};
  FSRef ref;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(PathOf(name).c_str()), &ref, nullptr), noErr) << name;
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoDataSizes | kFSCatInfoRsrcSizes | kFSCatInfoFinderInfo, &info, nullptr,
                             nullptr, nullptr),
            noErr)
      << name;
  return info;
}

Value PluginTest::Block(const std::string &bytes) {
  // The block is exactly as long as the bytes, which lets a test ask for one byte too many and
  // expect a refusal.
  Value block = host_->NewMemoryBlock(static_cast<int32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), host_->MemoryBlockBytes(block));
  return block;
}

std::string PluginTest::BlockBytes(const Value &block) const {
  // Nil and an empty block both give ""; a test that must tell them apart checks isNil on the
  // value itself.
  if (block.isNil()) return {};
  const uint8_t *bytes = host_->MemoryBlockBytes(block);
  return std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(host_->MemoryBlockSize(block)));
}

// Compares the live counts after a call with those before it, while result still holds the
// returned value. For example, a ReadBlock that returns a block must raise memoryBlocks by one and
// nothing else; a nil result with an exception and its message must raise objects and strings by
// one each.
CallResult PluginTest::Checked(const std::string &what, CallResult result, const hostemu::Accounting &before) {
  EXPECT_EQ(result.error, "") << what;
  // What the call hands back is the caller's; everything else the plugin
  // took from the host must have been given back.
  hostemu::Accounting expected = before;
  switch (result.value.kind()) {
    case hostemu::Kind::Object: ++expected.objects; break;
    case hostemu::Kind::String: ++expected.strings; break;
    case hostemu::Kind::MemoryBlock: ++expected.memoryBlocks; break;
    default: break;
  }
  // An exception counts as an object on top of the returned value, and its message, when there is
  // one, as a string.
  if (result.exception) {
    ++expected.objects;
    if (result.exception->message) ++expected.strings;
  }
  EXPECT_EQ(host_->Live(), expected) << what;
  EXPECT_TRUE(host_->faults().empty()) << what << ": " << host_->faults().front();
  return result;
}

CallResult PluginTest::Call(const Value &receiver, const std::string &method, std::vector<Value> args) {
  // Read in a statement of its own, because C++ does not fix the order in which arguments are
  // evaluated. The caller's arguments exist by now, so they are part of these counts.
  hostemu::Accounting before = host_->Live();
  return Checked(method, host_->Call(receiver, method, std::move(args)), before);
}

CallResult PluginTest::Shared(const std::string &method, std::vector<Value> args) {
  hostemu::Accounting before = host_->Live();
  return Checked("LargeBinaryStreamQZT." + method, host_->CallShared("LargeBinaryStreamQZT", method, std::move(args)),
                 before);
}

CallResult PluginTest::Extension(const Value &receiver, const std::string &method, std::vector<Value> args) {
  hostemu::Accounting before = host_->Live();
  return Checked("FolderItem." + method, host_->CallExtension("FolderItem", receiver, method, std::move(args)), before);
}

CallResult PluginTest::Get(const Value &object, const std::string &property) {
  hostemu::Accounting before = host_->Live();
  return Checked(property, host_->Get(object, property), before);
}

CallResult PluginTest::Set(const Value &object, const std::string &property, Value value) {
  hostemu::Accounting before = host_->Live();
  return Checked(property + " =", host_->Set(object, property, std::move(value)), before);
}

Value PluginTest::Open(const std::string &name, bool write) {
  CallResult result = Call(Item(name), "OpenAsLargeBinaryStreamQZT", {Value::Boolean(write)});
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; on
  // failure the caller receives nil.
  EXPECT_FALSE(result.value.isNil()) << "open " << name;
  return result.value;
}

Value PluginTest::Create(const std::string &name) {
  CallResult result = Call(Item(name), "CreateLargeBinaryStreamQZT", {Text("TEXT"), Text("ttxt")});
  EXPECT_FALSE(result.value.isNil()) << "create " << name;
  return result.value;
}

int32_t PluginTest::Lasterror(const Value &stream) { return Get(stream, "Lasterror").value.integer(); }
// Length and Position report through Lasterror themselves, so the outcome of an earlier call has
// to be read before them.
int64_t PluginTest::Length(const Value &stream) { return Get(stream, "Length").value.int64(); }
int64_t PluginTest::Position(const Value &stream) { return Get(stream, "Position").value.int64(); }

void PluginTest::SetPosition(const Value &stream, int64_t position) { Set(stream, "Position", Value::Int64(position)); }

void PluginTest::Write(const Value &stream, const std::string &bytes) {
  Call(stream, "WriteBlock", {Block(bytes), Value::Integer(static_cast<int32_t>(bytes.size()))});
}

std::string PluginTest::Read(const Value &stream, int32_t count) {
  return BlockBytes(Call(stream, "ReadBlock", {Value::Integer(count)}).value);
}

void PluginTest::Close(const Value &stream) { Call(stream, "Close"); }

namespace {

uint16_t BigEndian16(const std::string &bytes, size_t offset) {
  // The casts to uint8_t matter where char is signed: 0xFE would otherwise become -2 and its sign
  // bits would cover the high byte. The bytes 01 FE give 0x01FE. The caller keeps offset + 1
  // within the string.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) << 8 | static_cast<uint8_t>(bytes[offset + 1]));
}

}  // namespace

uint32_t BigEndian32(const std::string &bytes, size_t offset) {
  // Widened before the shift, since a 16-bit value is promoted to int and a high half of 0x8000 or
  // more would overflow it. 00 05 16 07 gives 0x00051607.
  return static_cast<uint32_t>(BigEndian16(bytes, offset)) << 16 | BigEndian16(bytes, offset + 2);
}

// The array's fifth char is the terminating zero and is left out; "TEXT" gives 0x54455854.
uint32_t FourCC(const char (&code)[5]) { return BigEndian32(std::string(code, 4), 0); }

AppleDouble ReadAppleDouble(const std::string &bytes) {
  // Header: magic, version, 16 bytes of filler, entry count; then 12-byte
  // descriptors of id, offset and length, all big-endian.
  AppleDouble sidecar;
  // 26 bytes is the fixed header, 4 + 4 + 16 + 2. The size is tested first so that the reads after
  // it stay inside the string.
  if (bytes.size() < 26 || BigEndian32(bytes, 0) != 0x00051607 || BigEndian32(bytes, 4) != 0x00020000) {
    return sidecar;
  }
  size_t count = BigEndian16(bytes, 24);
  // The whole descriptor table must be present before it is walked: two entries need 26 + 24 = 50
  // bytes.
  if (26 + 12 * count > bytes.size()) return sidecar;
  for (size_t i = 0; i < count; ++i) {
    size_t descriptor = 26 + 12 * i;
    uint32_t id = BigEndian32(bytes, descriptor);
    size_t offset = BigEndian32(bytes, descriptor + 4);
    size_t length = BigEndian32(bytes, descriptor + 8);
    // Subtracting avoids a sum that could wrap. With 100 bytes, offset 90 and length 20, 20 is
    // more than the 10 left and the sidecar is refused. Entries read before that stay set, so
    // callers look at valid first.
    if (offset > bytes.size() || length > bytes.size() - offset) return sidecar;
    // Entries with other ids are skipped once their range has been checked; if an id appears
    // twice, the later entry wins.
    if (id == 9) sidecar.finderInfo = bytes.substr(offset, length);
    if (id == 2) sidecar.resourceFork = bytes.substr(offset, length);
  }
  sidecar.valid = true;
  return sidecar;
}

}  // namespace lbs_test
