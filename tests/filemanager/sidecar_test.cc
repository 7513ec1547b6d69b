// Resource forks and Finder info in AppleDouble sidecars: what we write,
// what macOS writes, and sidecars that must not be trusted.
#include <string.h>
#include <sys/stat.h>

#include "fm_fixture.h"

namespace fmtest {
namespace {

// Big-endian bytes, as AppleDouble lays them out.
class Bytes {
 public:
  // Appends the most significant byte first whatever the host's byte order: 0x00051607 becomes 00
  // 05 16 07. The shift must be signed, as the loop ends when it reaches -8.
  Bytes &U32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s_.push_back(static_cast<char>(v >> shift));
    return *this;
  }
  Bytes &U16(uint16_t v) {
    s_.push_back(static_cast<char>(v >> 8));
    s_.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes &Raw(const std::string &raw) {
    s_ += raw;
    return *this;
  }
  Bytes &Zeros(size_t n) {
    s_.append(n, '\0');
    return *this;
  }
  // Pads to an absolute length of the whole buffer, not by a number of bytes. A buffer already
  // that long is left alone and never cut, so an oversized part shifts what follows.
  Bytes &PadTo(size_t n) {
    if (s_.size() < n) s_.resize(n, '\0');
    return *this;
  }
  // The reference points into this object. Callers that build a chain of temporaries have to copy
  // the string in the same statement, as the tests do; keeping the reference would leave it
  // dangling.
  const std::string &str() const { return s_; }

 private:
  std::string s_;
};

constexpr uint32_t kMagic = 0x00051607;
constexpr uint32_t kVersion = 0x00020000;
// Holds zero bytes, so it must be turned into a string with an explicit length of 16. Taken as a C
// string it would end after nine bytes, and the array itself has a seventeenth byte for the
// terminator.
constexpr char kFinderInfo16[] = "TEXTttxt\x01\x00\x00\x10\x00\x20\x00\x00";

// kFinderInfo16 as programs see it: the fields of a FileInfo, in native order.
FileInfo NativeFinderInfo() {
  // Value-initialised, so the fields not set below are zero, which is what the reserved field is
  // compared with.
  FileInfo info{};
  info.fileType = 0x54455854;     // 'TEXT'
  info.fileCreator = 0x74747874;  // 'ttxt'
  info.finderFlags = 0x0100;
  info.locationV = 0x0010;
  info.locationH = 0x0020;
  return info;
}

void ExpectNativeFinderInfo(const UInt8 finderInfo[16]) {
  // Copied into a real FileInfo because a byte array need not be aligned for its fields. Comparing
  // field by field also names the one that differs.
  FileInfo got;
  memcpy(&got, finderInfo, sizeof got);
  FileInfo want = NativeFinderInfo();
  EXPECT_EQ(got.fileType, want.fileType);
  EXPECT_EQ(got.fileCreator, want.fileCreator);
  EXPECT_EQ(got.finderFlags, want.finderFlags);
  EXPECT_EQ(got.locationV, want.locationV);
  EXPECT_EQ(got.locationH, want.locationH);
  EXPECT_EQ(got.reservedField, 0);
}

uint32_t Load32(const std::string &s, size_t at) {
  // Each byte goes through uint8_t first: a plain char of 0x80 or more may be negative and would
  // spread its sign over the higher bits. The caller must make sure that four bytes are there.
  return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
}

// A header with the given descriptors (id, offset, length).
Bytes Header(std::initializer_list<std::array<uint32_t, 3>> entries) {
  // The header takes 26 bytes (4 + 4 + 16 + 2) and each descriptor 12, so contents can start at 38
  // after one entry and at 50 after two. Offsets are written as given and not checked, which lets
  // the corrupt cases below use the same helper.
  Bytes b;
  b.U32(kMagic).U32(kVersion).Zeros(16).U16(static_cast<uint16_t>(entries.size()));
  for (const auto &e : entries) b.U32(e[0]).U32(e[1]).U32(e[2]);
  return b;
}

// macOS's empty resource fork: 256-byte header and a 30-byte empty map.
std::string Placeholder() {
  Bytes b;
  b.U32(256).U32(256).U32(0).U32(30);
  b.Raw("This resource fork intentionally left blank   ").Zeros(1).PadTo(256);
  // The map repeats the 16 header bytes and ends with 0xFFFF, a count of resource types stored
  // less one, so it means none. Its parts add up to 30 bytes and the whole fork to 286.
  b.U32(256).U32(256).U32(0).U32(30).U32(0).U16(0).Zeros(2).U16(28).U16(30).U16(0xFFFF);
  return b.str();
}

// A sidecar as macOS writes it on a volume without forks: Finder info entry
// of 3760 bytes (Finder info, 2 bytes of padding, an extended-attribute
// block holding one attribute), the resource fork at 0xEE2.
std::string MacOSSidecar(const std::string &resourceFork) {
  // 0xEE2 is 3810, the end of the Finder info entry: 50 + 3760.
  const uint32_t kRsrcAt = 0xEE2;
  Bytes b = Header({{9, 50, 3760}, {2, kRsrcAt, static_cast<uint32_t>(resourceFork.size())}});
  b.Raw(std::string(kFinderInfo16, 16)).Zeros(16);  // Finder info, extended Finder info
  b.Zeros(2);                                       // padding before the attribute header
  // Attribute header: 'ATTR', debug tag, total size, data start, data length,
  // 3 reserved words, flags, attribute count; then one entry and its value.
  const std::string name = "com.apple.quarantine";
  const std::string value = "0081;5f000000;Safari;";
  // 84 is 50 + 32 bytes of Finder info + 2 of padding, and the attribute header takes 36 more, so
  // the entry starts at 120. These offsets count from the start of the file, not of the Finder
  // info entry.
  uint32_t entryAt = 84 + 36;
  // Eleven fixed bytes (4 + 4 + 2 + 1), the name and its terminator: 11 + 20 + 1 = 32.
  uint32_t entrySize = 11 + static_cast<uint32_t>(name.size()) + 1;
  // Rounds up to a multiple of four. 120 + 32 is 152, which is aligned already, so the padding
  // only matters if the name changes length.
  uint32_t dataStart = (entryAt + entrySize + 3) / 4 * 4;
  b.Raw("ATTR").U32(0x0001B3DE).U32(kRsrcAt).U32(dataStart).U32(static_cast<uint32_t>(value.size()));
  b.Zeros(12).U16(0).U16(1);
  b.U32(dataStart)
      .U32(static_cast<uint32_t>(value.size()))
      .U16(0)
      .Raw(std::string(1, static_cast<char>(name.size() + 1)));
  b.Raw(name).Zeros(1).PadTo(dataStart).Raw(value);
  b.PadTo(kRsrcAt).Raw(resourceFork);
  return b.str();
}

class SidecarTest : public FileManagerTest {
 protected:
  // Made signed so that tests can compare it with a plain literal without a signedness warning.
  SInt64 RsrcLogical(const std::string &name) {
    return static_cast<SInt64>(CatalogInfo(Ref(Path(name)), kFSCatInfoRsrcSizes).rsrcLogicalSize);
  }
  std::string ReadResource(const std::string &name) {
    FSIORefNum fork = OpenFile(name, true, fsRdPerm);
    std::string bytes;
    // Asks for 65536 bytes, more than any fork used here holds, so a read that got everything ends
    // in eofErr. A fork of that size or larger would break this expectation.
    OSErr err = Read(fork, 1 << 16, &bytes);
    EXPECT_EQ(err, eofErr);
    EXPECT_EQ(FSCloseFork(fork), noErr);
    return bytes;
  }
};

TEST_F(SidecarTest, ResourceForkLandsInAMinimalSidecarAndTheDataForkIsUntouched) {
  MakeFile("file", "data bytes");
  FSIORefNum fork = OpenFile("file", true, fsRdWrPerm);
  ASSERT_EQ(Write(fork, "hello"), noErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  // With two descriptors the contents start at 50; 32 bytes of Finder info bring the fork to 82.
  // The file is compared whole, so stray padding or extra entries would show. The Finder info is
  // zero as none was ever set.
  const std::string expected = Header({{9, 50, 32}, {2, 82, 5}}).Zeros(32).Raw("hello").str();
  EXPECT_EQ(ReadFile(Sidecar("file")), expected);
  EXPECT_EQ(ReadFile(Path("file")), "data bytes");
  EXPECT_EQ(ReadResource("file"), "hello");
}

TEST_F(SidecarTest, TheResourceForkGrowsAndShrinksInPlace) {
  MakeFile("file");
  FSIORefNum fork = OpenFile("file", true, fsRdWrPerm);
  ASSERT_EQ(Write(fork, "hello"), noErr);
  ASSERT_EQ(Write(fork, " world"), noErr);
  std::string sidecar = ReadFile(Sidecar("file"));
  EXPECT_EQ(sidecar.size(), 82u + 11);
  // The second descriptor starts at 38 (26 + 12), with its ID, offset and length at 38, 42 and 46.
  // The fork went from 5 to 11 bytes, and a stale length here would hide the last six from other
  // readers.
  EXPECT_EQ(Load32(sidecar, 46), 11u) << "the descriptor's length follows";
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 2), noErr);
  sidecar = ReadFile(Sidecar("file"));
  EXPECT_EQ(sidecar.size(), 84u) << "truncating cuts the file";
  EXPECT_EQ(Load32(sidecar, 46), 2u);
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 4), noErr);
  // Growing again must give zeros and not bring back the "ll" that was cut off. The explicit
  // length keeps the zero bytes in the expected string.
  EXPECT_EQ(ReadFile(Sidecar("file")).substr(82), std::string("he\0\0", 4));
  ASSERT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(SidecarTest, OpeningOrEmptyingAloneMakesNoSidecar) {
  MakeFile("file", "data");
  FSIORefNum fork = OpenFile("file", true, fsRdWrPerm);
  std::string bytes;
  EXPECT_EQ(Read(fork, 10, &bytes), eofErr);
  EXPECT_EQ(bytes, "");
  // A size of zero, an empty write and a flush each leave the fork as empty as it was, so none of
  // them may bring a sidecar into being, even though the fork is open for writing.
  EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 0), noErr);
  EXPECT_EQ(Write(fork, ""), noErr);
  EXPECT_EQ(FSFlushFork(fork), noErr);
  SInt64 size = -1;
  EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 0);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  EXPECT_FALSE(Exists(Sidecar("file")));
  FSCatalogInfo info = CatalogInfo(Ref(Path("file")), kFSCatInfoRsrcSizes | kFSCatInfoFinderInfo);
  EXPECT_EQ(info.rsrcLogicalSize, 0u);
  EXPECT_EQ(info.rsrcPhysicalSize, 0u);
}

TEST_F(SidecarTest, MacOSSidecarIsReadAndUpdatedWithoutDamage) {
  MakeFile("file", "data");
  const std::string original = MacOSSidecar(std::string(300, 'r'));
  WriteFile(Sidecar("file"), original);
  FSCatalogInfo info = CatalogInfo(Ref(Path("file")), kFSCatInfoRsrcSizes | kFSCatInfoFinderInfo);
  EXPECT_EQ(info.rsrcLogicalSize, 300u);
  ExpectNativeFinderInfo(info.finderInfo);
  EXPECT_EQ(ReadResource("file"), std::string(300, 'r'));
  // A reader open from before the write sees it.
  FSIORefNum reader = OpenFile("file", true, fsRdPerm);
  FSIORefNum fork = OpenFile("file", true, fsRdWrPerm);
  // Four bytes written at 298 of a 300-byte fork overwrite two and add two. One write thus tests
  // both replacing and growing, and the new length is 302.
  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 298), noErr);
  ASSERT_EQ(Write(fork, "END!"), noErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  std::string seen;
  ASSERT_EQ(FSSetForkPosition(reader, fsFromStart, 296), noErr);
  // The reader starts at 296 and asks for ten bytes but only six are left: it gets them together
  // with eofErr. It was opened when the fork had 300 bytes, so a size remembered from then would
  // cut the result to "rrEN".
  EXPECT_EQ(Read(reader, 10, &seen), eofErr);
  EXPECT_EQ(seen, "rrEND!");
  ASSERT_EQ(FSCloseFork(reader), noErr);
  std::string updated = ReadFile(Sidecar("file"));
  ASSERT_EQ(updated.size(), 0xEE2u + 302);
  // The first 38 bytes are the fixed header and the first descriptor. Of the second descriptor the
  // length alone is compared, on the next line, since it is the one field that has to change.
  EXPECT_EQ(updated.substr(0, 38), original.substr(0, 38)) << "header and Finder info descriptor";
  EXPECT_EQ(Load32(updated, 46), 302u);
  EXPECT_EQ(updated.substr(50, 0xEE2 - 50), original.substr(50, 0xEE2 - 50))
      << "Finder info and extended attributes are kept";
  EXPECT_EQ(updated.substr(0xEE2), std::string(298, 'r') + "END!");
  EXPECT_EQ(ReadFile(Path("file")), "data");
}

TEST_F(SidecarTest, MacOSPlaceholderReadsAsEmptyAndGivesWayToRealBytes) {
  MakeFile("file", "data");
  const std::string original = MacOSSidecar(Placeholder());
  // 3810 + 286 = 4096, which confirms that the two builders fit together before the test relies on
  // them.
  ASSERT_EQ(original.size(), 4096u);
  WriteFile(Sidecar("file"), original);
  // The entry has 286 bytes, yet the fork counts as empty: it is recognised by what it holds, not
  // by its length.
  EXPECT_EQ(RsrcLogical("file"), 0);
  EXPECT_EQ(ReadResource("file"), "");
  FSIORefNum fork = OpenFile("file", true, fsRdWrPerm);
  SInt64 size = -1;
  EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 0);
  ASSERT_EQ(Write(fork, "abc"), noErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  std::string updated = ReadFile(Sidecar("file"));
  // The placeholder goes entirely. Had "abc" merely been written over its start, the file would
  // still be 4096 bytes long and the fork would end in remains of the old map.
  EXPECT_EQ(updated.size(), 0xEE2u + 3);
  EXPECT_EQ(updated.substr(0xEE2), "abc");
  EXPECT_EQ(updated.substr(50, 0xEE2 - 50), original.substr(50, 0xEE2 - 50));
  EXPECT_EQ(ReadResource("file"), "abc");
}

// A layout where the resource fork is not the last entry is valid to read
// and to write within, but it cannot grow in place.
TEST_F(SidecarTest, ResourceForkThatIsNotLastIsReadButNeverGrown) {
  MakeFile("file", "data");
  const std::string original =
      Header({{2, 50, 6}, {9, 56, 32}}).Raw("rsrc..").Raw(std::string(kFinderInfo16, 16)).Zeros(16).str();
  WriteFile(Sidecar("file"), original);
  EXPECT_EQ(ReadResource("file"), "rsrc..");
  FSIORefNum fork = OpenFile("file", true, fsRdWrPerm);
  // The fork covers bytes 50 to 56 with the Finder info right behind it. Two bytes at position 4
  // end exactly at its length of 6 and fit; the next write starts at 6 and would run into the
  // Finder info, so it is refused.
  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 4), noErr);
  EXPECT_EQ(Write(fork, "!!"), noErr);
  EXPECT_EQ(Write(fork, "more"), ioErr);
  EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 10), ioErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  std::string after = ReadFile(Sidecar("file"));
  EXPECT_EQ(after.substr(50, 6), "rsrc!!");
  EXPECT_EQ(after.substr(56), original.substr(56)) << "the Finder info after it is intact";
}

TEST_F(SidecarTest, CorruptSidecarsAreNeverTrusted) {
  // Valid filler for the 32-byte Finder info entry, so that in the cases using it the fault lies
  // in the descriptors.
  const std::string finder = std::string(32, 'f');
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", Header({{9, 50, 32}}).str().substr(0, 20)},
      {"bad magic", Bytes().U32(0x00051600).U32(kVersion).Zeros(16).U16(1).U32(2).U32(38).U32(0).str()},
      {"version 1", Bytes().U32(kMagic).U32(0x00010000).Zeros(16).U16(1).U32(2).U32(38).U32(0).str()},
      {"no entries", Header({}).Zeros(40).str()},
      {"too many entries",
       [] {
         Bytes b;
         b.U32(kMagic).U32(kVersion).Zeros(16).U16(65);
         // The IDs all differ, and every entry is empty and starts right after the descriptors, at
         // 26 + 65 * 12 = 806. Only the number of entries is left as a reason to refuse the file.
         // In the wrapping case further down, 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so an end
         // computed in that width would look harmless.
         for (int i = 0; i < 65; ++i) b.U32(100 + i).U32(26 + 65 * 12).U32(0);
         return b.str();
       }()},
      {"descriptors past the end", Header({{9, 50, 32}, {2, 82, 0}}).str().substr(0, 45)},
      {"entry inside the header", Header({{9, 50, 32}, {2, 30, 10}}).Raw(finder).str()},
      {"entry wraps", Header({{9, 50, 32}, {2, 0xFFFFFFF0u, 0x20}}).Raw(finder).str()},
      {"entries overlap", Header({{9, 50, 32}, {2, 70, 10}}).Raw(finder).str()},
      {"entry ends past the file", Header({{9, 50, 32}, {2, 82, 100}}).Raw(finder).Raw("short").str()},
      {"two resource forks", Header({{2, 50, 0}, {2, 50, 0}}).str()},
      {"two Finder infos", Header({{9, 62, 32}, {9, 94, 32}, {2, 126, 0}}).Raw(finder).Raw(finder).str()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("file", "data");
    WriteFile(Sidecar("file"), c.bytes);
    FSRef ref = Ref(Path("file"));
    HFSUniStr255 rsrc;
    ASSERT_EQ(FSGetResourceForkName(&rsrc), noErr);
    FSIORefNum fork = 0;
    // Opening must fail for writing as well as for reading: treating the sidecar as empty would
    // let a later write destroy whatever it holds.
    EXPECT_EQ(FSOpenFork(&ref, rsrc.length, rsrc.unicode, fsRdWrPerm, &fork), ioErr);
    EXPECT_EQ(FSOpenFork(&ref, rsrc.length, rsrc.unicode, fsRdPerm, &fork), ioErr);
    FSCatalogInfo info;
    // Sizes and Finder info are asked for separately, so that each has to report the error by
    // itself.
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoRsrcSizes, &info, nullptr, nullptr, nullptr), ioErr);
    EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), ioErr);
    // The data fork and the catalog's other answers are not affected.
    EXPECT_EQ(CatalogInfo(ref, kFSCatInfoDataSizes).dataLogicalSize, 4u);
    FSIORefNum data = Open(ref, false, fsRdWrPerm);
    std::string bytes;
    EXPECT_EQ(Read(data, 4, &bytes), noErr);
    EXPECT_EQ(bytes, "data");
    EXPECT_EQ(FSCloseFork(data), noErr);
    EXPECT_EQ(ReadFile(Sidecar("file")), c.bytes) << "nothing written to it";
    // The data fork is closed by now, so a count above zero would mean that one of the refused
    // opens left its fork behind.
    EXPECT_EQ(FMTestOpenForkCount(), 0);
  }
}

TEST_F(SidecarTest, SidecarWithoutAResourceForkEntryHasAnEmptyFork) {
  MakeFile("file", "data");
  // With a single descriptor the contents start at 38, not 50. There is no entry with ID 2, which
  // is valid and reads as an empty fork, unlike the corrupt sidecars above.
  WriteFile(Sidecar("file"), Header({{9, 38, 32}}).Raw(std::string(kFinderInfo16, 16)).Zeros(16).str());
  FSCatalogInfo info = CatalogInfo(Ref(Path("file")), kFSCatInfoRsrcSizes | kFSCatInfoFinderInfo);
  EXPECT_EQ(info.rsrcLogicalSize, 0u);
  ExpectNativeFinderInfo(info.finderInfo);
  EXPECT_EQ(ReadResource("file"), "");
}

TEST_F(SidecarTest, FinderInfoGivenAtCreationLandsInTheSidecar) {
  FSRef folder = Ref(dir());
  FSCatalogInfo info;
  memset(&info, 0, sizeof(info));
  FileInfo native = NativeFinderInfo();
  memcpy(info.finderInfo, &native, sizeof native);
  // A decoy: the bitmap passed below asks for the Finder info only, so these bytes must not reach
  // the file. The expected sidecar has 16 zeros in their place.
  memcpy(info.extFinderInfo, "0123456789abcdef", 16);
  std::u16string name = U16("typed");
  FSRef created;
  ASSERT_EQ(FSCreateFileUnicode(&folder, static_cast<UniCharCount>(name.size()),
                                reinterpret_cast<const UniChar *>(name.data()), kFSCatInfoFinderInfo, &info, &created,
                                nullptr),
            noErr);
  // The fields were given in native order and must be on disk in big-endian order. An empty
  // resource fork entry is written too, at 82 and so last in the file, where it has room to grow.
  EXPECT_EQ(ReadFile(Sidecar("typed")),
            Header({{9, 50, 32}, {2, 82, 0}}).Raw(std::string(kFinderInfo16, 16)).Zeros(16).str());
  EXPECT_EQ(ReadFile(Path("typed")), "");
  FSCatalogInfo back = CatalogInfo(created, kFSCatInfoFinderInfo | kFSCatInfoRsrcSizes);
  ExpectNativeFinderInfo(back.finderInfo);
  EXPECT_EQ(back.rsrcLogicalSize, 0u);
  // Without Finder info, no sidecar.
  name = U16("plain");
  ASSERT_EQ(
      FSCreateFileUnicode(&folder, static_cast<UniCharCount>(name.size()),
                          reinterpret_cast<const UniChar *>(name.data()), kFSCatInfoNone, nullptr, &created, nullptr),
      noErr);
  EXPECT_FALSE(Exists(Sidecar("plain")));
}

TEST_F(SidecarTest, DeletionTakesTheSidecarAlong) {
  FSRef ref = MakeFile("file", "data");
  FSIORefNum fork = Open(ref, true, fsRdWrPerm);
  ASSERT_EQ(Write(fork, "rsrc"), noErr);
  // Closed first, so that deletion is tested on a file with no open forks.
  ASSERT_EQ(FSCloseFork(fork), noErr);
  ASSERT_TRUE(Exists(Sidecar("file")));
  ASSERT_EQ(FSDeleteObject(&ref), noErr);
  EXPECT_FALSE(Exists(Path("file")));
  EXPECT_FALSE(Exists(Sidecar("file")));
}

TEST_F(SidecarTest, NewFileDoesNotInheritALeftoverSidecar) {
  // A well-formed sidecar on purpose: if creation left it in place, the new file would show a
  // three-byte resource fork that belonged to another file.
  WriteFile(Sidecar("file"), Header({{9, 50, 32}, {2, 82, 3}}).Zeros(32).Raw("old").str());
  FSRef folder = Ref(dir());
  std::u16string name = U16("file");
  FSRef created;
  ASSERT_EQ(
      FSCreateFileUnicode(&folder, static_cast<UniCharCount>(name.size()),
                          reinterpret_cast<const UniChar *>(name.data()), kFSCatInfoNone, nullptr, &created, nullptr),
      noErr);
  EXPECT_EQ(CatalogInfo(created, kFSCatInfoRsrcSizes).rsrcLogicalSize, 0u);
  EXPECT_FALSE(Exists(Sidecar("file")));
}

TEST_F(SidecarTest, NameTooLongForASidecarHasAnEmptyResourceForkThatCannotGrow) {
  const std::string name(254, 'n');  // "._" + 254 bytes is past NAME_MAX
  // 254 bytes are still valid for the file itself, as the limit is 255; only the prefix takes the
  // sidecar's name to 256.
  MakeFile(name, "data");
  EXPECT_EQ(RsrcLogical(name), 0);
  FSIORefNum fork = OpenFile(name, true, fsRdWrPerm);
  std::string bytes;
  EXPECT_EQ(Read(fork, 4, &bytes), eofErr);
  // The error comes with the first bytes that need a sidecar. Opening for writing succeeded above,
  // so callers must check the result of the write as well.
  EXPECT_EQ(Write(fork, "rsrc"), errFSNameTooLong);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  FSRef ref = Ref(Path(name));
  // Deletion also looks for a sidecar, and a name too long to exist must count as there being
  // none, not as a failure.
  EXPECT_EQ(FSDeleteObject(&ref), noErr);
}

}  // namespace
}  // namespace fmtest
