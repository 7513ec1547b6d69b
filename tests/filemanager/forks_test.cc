// Access paths: opening, permissions, transfers, marks, sizes and fork
// information, on the data fork and the resource fork alike.
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "child_process.h"
#include "fm_fixture.h"

namespace fmtest {
namespace {

// Typed as SInt64 so that products such as 6 * kGiB are worked out in 64 bits.
constexpr SInt64 kGiB = SInt64{1} << 30;

// The parameter picks the fork: false for data, true for resource. Each TEST_P below runs once for
// either, so what it expects must hold for both or be chosen with resource().
class ForksTest : public FileManagerTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool resource() const { return GetParam(); }
  // A file whose fork under test holds bytes.
  FSIORefNum OpenWith(const std::string &bytes, SInt8 permission) {
    FSRef ref = MakeFile("file");
    // The bytes go in through a path of their own that is closed again, so the path returned has
    // its mark at 0 and just the permission asked for. MakeFile leaves the data fork empty, and it
    // stays empty when the resource fork is under test.
    if (!bytes.empty()) {
      FSIORefNum writer = Open(ref, resource(), fsRdWrPerm);
      EXPECT_EQ(Write(writer, bytes), noErr);
      EXPECT_EQ(FSCloseFork(writer), noErr);
    }
    return Open(ref, resource(), permission);
  }
  SInt64 Mark(FSIORefNum fork) {
    // Starts at -1, so a call that fails to store a mark cannot pass for a mark of 0.
    SInt64 mark = -1;
    EXPECT_EQ(FSGetForkPosition(fork, &mark), noErr);
    return mark;
  }
  SInt64 Size(FSIORefNum fork) {
    SInt64 size = -1;
    EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
    return size;
  }
  // What the fork under test of "file" holds, read through a fork opened
  // afresh, to the end.
  std::string Contents() {
    FSIORefNum fork = Open(Ref(Path("file")), resource(), fsRdPerm);
    std::string bytes;
    // Asks for 65536 bytes, more than the tests that use this put in the fork. Expecting eofErr
    // proves that the end was reached and nothing was cut off.
    EXPECT_EQ(Read(fork, 1 << 16, &bytes), eofErr);
    EXPECT_EQ(FSCloseFork(fork), noErr);
    return bytes;
  }
};

// The generator ends the test names in Data or Resource instead of an index.
INSTANTIATE_TEST_SUITE_P(BothForks, ForksTest, ::testing::Values(false, true),
                         [](const auto &p) { return p.param ? "Resource" : "Data"; });

// For tests that choose the fork themselves and so need to run just once.
class ForkNamesTest : public FileManagerTest {};

TEST_F(ForkNamesTest, DataForkIsUnnamedAndResourceForkIsRESOURCE_FORK) {
  HFSUniStr255 name;
  // Filled with 0xFF first, so that the length of 0 must have been stored by the call.
  memset(&name, 0xFF, sizeof(name));
  ASSERT_EQ(FSGetDataForkName(&name), noErr);
  EXPECT_EQ(name.length, 0);
  ASSERT_EQ(FSGetResourceForkName(&name), noErr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name.unicode), name.length), u"RESOURCE_FORK");
  EXPECT_EQ(FSGetDataForkName(nullptr), paramErr);
}

TEST_F(ForkNamesTest, OpeningRefusesFoldersOtherForkNamesAndBadArguments) {
  FSRef file = MakeFile("file");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0777), 0);
  FSRef folder = Ref(Path("folder"));
  // Fork names are matched exactly. The data fork has an empty name, so spelling it out finds
  // nothing, and the resource fork's name in lower case finds nothing either.
  std::u16string other = U16("DATA_FORK");
  std::u16string lower = U16("resource_fork");
  FSIORefNum fork = 0;
  EXPECT_EQ(FSOpenFork(&folder, 0, nullptr, fsRdPerm, &fork), notAFileErr);
  EXPECT_EQ(FSOpenFork(&file, static_cast<UniCharCount>(other.size()), reinterpret_cast<const UniChar *>(other.data()),
                       fsRdPerm, &fork),
            errFSForkNotFound);
  EXPECT_EQ(FSOpenFork(&file, static_cast<UniCharCount>(lower.size()), reinterpret_cast<const UniChar *>(lower.data()),
                       fsRdPerm, &fork),
            errFSForkNotFound);
  // File and fork name are good here, so what gets refused is the permission value 4 and, in the
  // next call, the missing place for the result.
  EXPECT_EQ(FSOpenFork(&file, 0, nullptr, 4, &fork), paramErr);
  EXPECT_EQ(FSOpenFork(&file, 0, nullptr, fsRdPerm, nullptr), paramErr);
  // None of the refused openings stored a reference number.
  EXPECT_EQ(fork, 0);
}

TEST_P(ForksTest, EachOpenGetsItsOwnPositiveReferenceNumber) {
  FSRef ref = MakeFile("file");
  FSIORefNum a = Open(ref, resource(), fsRdPerm);
  FSIORefNum b = Open(ref, resource(), fsRdPerm);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
  EXPECT_NE(a, b);
  // The count is of access paths, not of files: one file opened twice counts as 2.
  EXPECT_EQ(FMTestOpenForkCount(), 2);
  EXPECT_EQ(FSCloseFork(a), noErr);
  EXPECT_EQ(FSCloseFork(b), noErr);
}

TEST_P(ForksTest, ClosedAndUnknownReferenceNumbersAreRefused) {
  FSIORefNum fork = OpenWith("abc", fsRdWrPerm);
  ASSERT_EQ(FSCloseFork(fork), noErr);
  // A number that was valid a moment ago, then zero, a negative one, and a large one that no
  // opening here returned.
  for (FSIORefNum refnum : {fork, FSIORefNum{0}, FSIORefNum{-3}, FSIORefNum{32000}}) {
    SCOPED_TRACE(refnum);
    SInt64 value;
    std::string bytes;
    FSForkInfo info;
    UInt64 count;
    EXPECT_EQ(FSCloseFork(refnum), rfNumErr);
    EXPECT_EQ(FSFlushFork(refnum), rfNumErr);
    EXPECT_EQ(FSGetForkSize(refnum, &value), rfNumErr);
    EXPECT_EQ(FSSetForkSize(refnum, fsFromStart, 0), rfNumErr);
    EXPECT_EQ(FSGetForkPosition(refnum, &value), rfNumErr);
    EXPECT_EQ(FSSetForkPosition(refnum, fsFromStart, 0), rfNumErr);
    EXPECT_EQ(FSAllocateFork(refnum, 0, fsAtMark, 0, 10, &count), rfNumErr);
    // Reference 0 asks to iterate over the open forks, which takes an iterator.
    EXPECT_EQ(FSGetForkCBInfo(refnum, 0, nullptr, nullptr, &info, nullptr, nullptr), refnum == 0 ? paramErr : rfNumErr);
    EXPECT_EQ(Read(refnum, 1, &bytes), rfNumErr);
    EXPECT_EQ(Write(refnum, "x"), rfNumErr);
  }
}

TEST_P(ForksTest, PermissionDecidesWhichTransfersArePossible) {
  // The error names what the path lacks: changes through a read-only path give wrPermErr, while
  // reading through a write-only path gives afpAccessDenied.
  struct Case {
    SInt8 permission;
    OSErr read, write, setSize, allocate;
  } cases[] = {
      {fsRdPerm, noErr, wrPermErr, wrPermErr, wrPermErr},
      {fsWrPerm, afpAccessDenied, noErr, noErr, noErr},
      {fsRdWrPerm, noErr, noErr, noErr, noErr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int{c.permission});
    FSIORefNum fork = OpenWith("abc", c.permission);
    std::string bytes;
    UInt64 count;
    EXPECT_EQ(Read(fork, 3, &bytes), c.read);
    // Moving the mark needs no particular permission. It also puts all three cases at offset 3,
    // whether or not the read before it moved the mark.
    EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 3), noErr);
    EXPECT_EQ(Write(fork, "de"), c.write);
    EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 4), c.setSize);
    EXPECT_EQ(FSAllocateFork(fork, 0, fsAtMark, 0, 10, &count), c.allocate);
    FSForkInfo info;
    ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &info, nullptr, nullptr), noErr);
    EXPECT_EQ(info.permissions, c.permission);
    EXPECT_EQ(FSCloseFork(fork), noErr);
    // With write access the data fork grows from 3 to 5 bytes, is cut to 4, and the reservation
    // adds nothing to its length. Without write access it keeps its 3 bytes. When the resource
    // fork is under test, the file itself stays empty.
    EXPECT_EQ(ReadFile(Path("file")).size(), resource() ? 0u : c.write == noErr ? 4u : 3u);
  }
}

TEST_P(ForksTest, WriteAccessAloneOpensAFileThatCannotBeRead) {
  // Mode 0222 keeps out only a process that file permissions apply to: the
  // child runs as one.
  FSIORefNum writer = OpenWith("abc", fsRdWrPerm);
  ASSERT_EQ(FSCloseFork(writer), noErr);
  FSRef ref = Ref(Path("file"));
  ASSERT_EQ(chmod(Path("file").c_str(), 0222), 0);
  // The child reports a failure by returning the number of the step, because a gtest failure
  // recorded in the child would not reach the parent. kDone is 0.
  enum Step { kDone, kWriteOpen, kEmptied, kWrote, kReadRefused, kJoinRefused, kClosed, kCurrentIsWrite };
  int failed = lbs_testing::RunInChild([&] {
    // Must come before the openings: root is not held back by mode bits, so nothing below would be
    // refused.
    if (!lbs_testing::BecomeUnprivileged(dir())) return lbs_testing::kCannotDropPrivileges;
    HFSUniStr255 forkName;
    FSIORefNum fork = 0, reader = 0;
    // Calls the File Manager directly because the fixture's Open reports through EXPECT, which
    // would be lost in the child.
    if ((resource() ? FSGetResourceForkName(&forkName) : FSGetDataForkName(&forkName)) != noErr ||
        FSOpenFork(&ref, forkName.length, forkName.unicode, fsWrPerm, &fork) != noErr)
      return int{kWriteOpen};
    // Empties the fork and then writes at mark 0, so the parent can tell the child's xy from the
    // abc that was there before.
    if (FSSetForkSize(fork, fsFromStart, 0) != noErr) return int{kEmptied};
    if (Write(fork, "xy") != noErr) return int{kWrote};
    std::string bytes;
    if (Read(fork, 2, &bytes) != afpAccessDenied) return int{kReadRefused};
    // Reading either fork needs read access to the file, which a write-only
    // path does not lend.
    if (FSOpenFork(&ref, forkName.length, forkName.unicode, fsRdPerm, &reader) != afpAccessDenied)
      return int{kJoinRefused};
    if (FSCloseFork(fork) != noErr) return int{kClosed};
    // The current permission is what the file allows: writing alone.
    FSForkInfo info;
    // fsCurPerm is resolved when the fork is opened, so the information shows the permission
    // granted, fsWrPerm, and not the one requested.
    if (FSOpenFork(&ref, forkName.length, forkName.unicode, fsCurPerm, &fork) != noErr ||
        FSGetForkCBInfo(fork, 0, nullptr, nullptr, &info, nullptr, nullptr) != noErr || info.permissions != fsWrPerm ||
        FSCloseFork(fork) != noErr)
      return int{kCurrentIsWrite};
    return int{kDone};
  });
  if (failed == lbs_testing::kCannotDropPrivileges)
    GTEST_SKIP() << "running as root, and cannot become nobody with the test folder in reach";
  EXPECT_EQ(failed, kDone) << "the step that failed";
  // Gives back read permission, without which Contents could not open the file unless the test
  // runs as root.
  ASSERT_EQ(chmod(Path("file").c_str(), 0644), 0);
  EXPECT_EQ(Contents(), "xy");
}

TEST_P(ForksTest, AWritePastTheFileSizeLimitIsADiskFullWithTheBytesBeforeIt) {
  // The limit (ulimit -f) is lowered in a child; past it the system would
  // end the process with SIGXFSZ.
  FSIORefNum fork = OpenWith("abc", fsRdWrPerm);
  struct stat onDisk;
  // The system's limit applies to a whole file, so for the resource fork it has to be worked out
  // from the sidecar's size and not from the fork's.
  ASSERT_EQ(stat((resource() ? Sidecar("file") : Path("file")).c_str(), &onDisk), 0);
  enum Step { kDone, kLimited, kPositioned, kWriteRefused, kPartCounted, kSizeKept };
  int failed = lbs_testing::RunInChild([&] {
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return int{kLimited};
    // Leaves room for ten more bytes. The write of 20 starts at offset 3, so 10 bytes fit, the
    // call reports dskFulErr with a count of 10, and the size becomes 13. The limit is lowered in
    // the child, so the parent's own writes are not affected.
    limit.rlim_cur = static_cast<rlim_t>(onDisk.st_size) + 10;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return int{kLimited};
    if (FSSetForkPosition(fork, fsFromLEOF, 0) != noErr) return int{kPositioned};
    UInt32 actual = 0;
    if (Write(fork, "0123456789ABCDEFGHIJ", &actual) != dskFulErr) return int{kWriteRefused};
    if (actual != 10) return int{kPartCounted};
    SInt64 size = 0;
    if (FSGetForkSize(fork, &size) != noErr || size != 13) return int{kSizeKept};
    return int{kDone};
  });
  EXPECT_EQ(failed, kDone) << "the step that failed, or 128 + the signal that ended the child";
  // What the child left on disk.
  EXPECT_EQ(FSCloseFork(fork), noErr);
  EXPECT_EQ(Contents(), "abc0123456789");
}

TEST_P(ForksTest, CurrentPermissionGrantsWhatTheFileAllows) {
  FSIORefNum fork = OpenWith("", fsCurPerm);
  FSForkInfo info;
  ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &info, nullptr, nullptr), noErr);
  // The test has just created the file and may both read and write it, so the current permission
  // comes out as read and write.
  EXPECT_EQ(info.permissions, fsRdWrPerm);
  EXPECT_EQ(Write(fork, "ok"), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, ReadMeetingTheEndGivesWhatThereIsAndEofErr) {
  FSIORefNum fork = OpenWith("0123456789", fsRdPerm);
  std::string bytes;
  EXPECT_EQ(Read(fork, 4, &bytes), noErr);
  EXPECT_EQ(bytes, "0123");
  // Six bytes are left after mark 4. Asking for 16 delivers those six together with eofErr, so
  // this error does not mean that the buffer is empty.
  EXPECT_EQ(Read(fork, 16, &bytes), eofErr);
  EXPECT_EQ(bytes, "456789");
  EXPECT_EQ(Mark(fork), 10);
  // At the end a read gives no bytes, and eofErr again. A request for zero bytes, below, succeeds
  // even here.
  EXPECT_EQ(Read(fork, 1, &bytes), eofErr);
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(Mark(fork), 10);
  EXPECT_EQ(Read(fork, 0, &bytes), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, TransfersHonourEveryPositionMode) {
  FSIORefNum fork = OpenWith("0123456789", fsRdWrPerm);
  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 2), noErr);
  // The cases form a chain: each begins at the mark that the one before left, starting from 2, so
  // they cannot be reordered. After the third the mark is 8, and fsFromMark with -8 reads from 0
  // and leaves it at 2. Then 2 + 3 = 5 reads 56 and leaves it at 7.
  struct Case {
    UInt16 mode;
    SInt64 offset;
    std::string bytes;
    SInt64 markAfter;
  } cases[] = {
      {fsAtMark, 99, "23", 4},  // the offset is ignored at the mark
      {fsFromStart, 7, "78", 9}, {fsFromLEOF, -4, "67", 8},        {fsFromMark, -8, "01", 2},
      {fsFromMark, 3, "56", 7},  {fsFromStart | 0x20, 1, "12", 3},  // a cache hint beside the mode
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    char buffer[2];
    FSForkIOParam pb;
    memset(&pb, 0, sizeof(pb));
    pb.forkRefNum = fork;
    pb.buffer = buffer;
    pb.requestCount = 2;
    pb.positionMode = c.mode;
    pb.positionOffset = c.offset;
    ASSERT_EQ(PBReadForkSync(&pb), noErr);
    EXPECT_EQ(std::string(buffer, 2), c.bytes);
    EXPECT_EQ(pb.actualCount, 2u);
    EXPECT_EQ(Mark(fork), c.markAfter);
  }
  char buffer[2];
  FSForkIOParam pb;
  memset(&pb, 0, sizeof(pb));
  pb.forkRefNum = fork;
  pb.buffer = buffer;
  pb.requestCount = 2;
  pb.positionMode = fsFromMark;
  // The mark is 3, so the target would be -97, before the start of the fork. Reads and writes
  // refuse it alike.
  pb.positionOffset = -100;
  EXPECT_EQ(PBReadForkSync(&pb), posErr);
  EXPECT_EQ(PBWriteForkSync(&pb), posErr);
  EXPECT_EQ(Mark(fork), 3) << "a refused position leaves the mark";
  // Not every extra bit passes as a hint: 0x20 was accepted beside a mode above, while 0x80 is
  // refused.
  pb.positionMode = 0x80;
  EXPECT_EQ(PBReadForkSync(&pb), errFSBadPosMode);
  // Back to a valid mode, so that the null buffer is the one thing left to refuse.
  pb.positionMode = fsAtMark;
  pb.buffer = nullptr;
  EXPECT_EQ(PBReadForkSync(&pb), paramErr);
  EXPECT_EQ(PBReadForkSync(nullptr), paramErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, WritesPastTheEndExtendTheFork) {
  FSIORefNum fork = OpenWith("abc", fsRdWrPerm);
  ASSERT_EQ(FSSetForkPosition(fork, fsFromLEOF, 0), noErr);
  UInt32 actual = 0;
  EXPECT_EQ(Write(fork, "def", &actual), noErr);
  EXPECT_EQ(actual, 3u);
  EXPECT_EQ(Size(fork), 6);
  // Beyond the end, with a gap that reads as zeros.
  FSForkIOParam pb;
  memset(&pb, 0, sizeof(pb));
  char z = 'z';
  pb.forkRefNum = fork;
  pb.buffer = &z;
  pb.requestCount = 1;
  pb.positionMode = fsFromStart;
  // The fork is 6 bytes long, so writing one byte at 8 leaves offsets 6 and 7 as a gap and makes
  // the size 9.
  pb.positionOffset = 8;
  ASSERT_EQ(PBWriteForkSync(&pb), noErr);
  EXPECT_EQ(Size(fork), 9);
  std::string bytes;
  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 0), noErr);
  EXPECT_EQ(Read(fork, 9, &bytes), noErr);
  // The length is given because the literal holds NULs, at which the string would otherwise end.
  EXPECT_EQ(bytes, std::string("abcdef\0\0z", 9));
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, TwoWritePathsShareOneForkWithTheirOwnMarks) {
  FSRef ref = MakeFile("file");
  // A read-only path first: the write paths join it on the same fork.
  FSIORefNum reader = Open(ref, resource(), fsRdPerm);
  FSIORefNum a = Open(ref, resource(), fsRdWrPerm);
  FSIORefNum b = Open(ref, resource(), fsRdWrPerm);
  ASSERT_GT(b, 0) << "write access is not exclusive";
  EXPECT_EQ(Write(a, "AAAA"), noErr);
  EXPECT_EQ(Size(b), 4) << "one view of the length";
  EXPECT_EQ(Mark(b), 0);
  // The mark of b is still 0 although a has written, so bb replaces the first two of the four A's
  // and moves no mark but its own.
  EXPECT_EQ(Write(b, "bb"), noErr);
  EXPECT_EQ(Mark(a), 4);
  EXPECT_EQ(Mark(b), 2);
  ASSERT_EQ(FSSetForkPosition(a, fsFromStart, 0), noErr);
  std::string bytes;
  EXPECT_EQ(Read(a, 4, &bytes), noErr);
  EXPECT_EQ(bytes, "bbAA");
  // Written from mark 2: offsets 2 to 5 become c, so the fork grows from 4 to 6 bytes and a sees
  // the new length.
  EXPECT_EQ(Write(b, "cccc"), noErr);
  EXPECT_EQ(Size(a), 6);
  // The read-only path sees the same bytes.
  EXPECT_EQ(Read(reader, 10, &bytes), eofErr);
  EXPECT_EQ(bytes, "bbcccc");
  for (FSIORefNum fork : {a, b, reader}) EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, SettingThePositionFollowsTheFileManagerRules) {
  FSIORefNum fork = OpenWith("0123456789", fsRdPerm);
  EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 4), noErr);
  EXPECT_EQ(Mark(fork), 4);
  EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, -1), posErr);
  EXPECT_EQ(Mark(fork), 4) << "before the start: the mark stays";
  // 4 + 100 lies past the end at 10. Setting the mark does not extend a fork, unlike a write that
  // names a position beyond the end.
  EXPECT_EQ(FSSetForkPosition(fork, fsFromMark, 100), eofErr);
  EXPECT_EQ(Mark(fork), 10) << "past the end: the mark goes to the end";
  EXPECT_EQ(FSSetForkPosition(fork, fsFromLEOF, -3), noErr);
  EXPECT_EQ(Mark(fork), 7);
  EXPECT_EQ(FSSetForkPosition(fork, fsFromMark, -2), noErr);
  EXPECT_EQ(Mark(fork), 5);
  // fsAtMark ignores the offset, so the 3 has no effect.
  EXPECT_EQ(FSSetForkPosition(fork, fsAtMark, 3), noErr);
  EXPECT_EQ(Mark(fork), 5);
  EXPECT_EQ(FSSetForkPosition(fork, fsFromLEOF, 0), noErr);
  EXPECT_EQ(Mark(fork), 10) << "the end itself is a position";
  // 10 + INT64_MAX does not fit in 64 bits. The sum must be refused and not wrap round to a
  // negative position.
  EXPECT_EQ(FSSetForkPosition(fork, fsFromMark, INT64_MAX), posErr);
  EXPECT_EQ(FSSetForkPosition(fork, 0x0100, 0), errFSBadPosMode);
  EXPECT_EQ(FSGetForkPosition(fork, nullptr), paramErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, ShrinkingPullsEveryMarkBackToTheNewEnd) {
  FSIORefNum a = OpenWith("0123456789", fsRdWrPerm);
  FSRef ref = Ref(Path("file"));
  FSIORefNum b = Open(ref, resource(), fsRdPerm);
  ASSERT_EQ(FSSetForkPosition(a, fsFromStart, 8), noErr);
  ASSERT_EQ(FSSetForkPosition(b, fsFromStart, 3), noErr);
  // The mark of a was 8 and moves to the new end at 5; the mark of b was 3, still inside, and
  // stays.
  EXPECT_EQ(FSSetForkSize(a, fsFromStart, 5), noErr);
  EXPECT_EQ(Size(b), 5);
  EXPECT_EQ(Mark(a), 5);
  EXPECT_EQ(Mark(b), 3);
  EXPECT_EQ(FSSetForkSize(a, fsFromStart, -1), posErr);
  EXPECT_EQ(Size(a), 5);
  // fsAtMark: the size becomes the mark; fsFromLEOF: relative to the end.
  ASSERT_EQ(FSSetForkPosition(a, fsFromStart, 2), noErr);
  // The mark of a is 2, so the size becomes 2, and b, whose mark was 3, is pulled back as well.
  EXPECT_EQ(FSSetForkSize(a, fsAtMark, 0), noErr);
  EXPECT_EQ(Size(a), 2);
  EXPECT_EQ(Mark(b), 2);
  EXPECT_EQ(FSSetForkSize(a, fsFromLEOF, 3), noErr);
  EXPECT_EQ(Size(a), 5);
  std::string bytes;
  ASSERT_EQ(FSSetForkPosition(b, fsFromStart, 0), noErr);
  EXPECT_EQ(Read(b, 5, &bytes), noErr);
  // The fork held 01234 before it was cut to 2 bytes. Growing it to 5 again must give zeros and
  // not bring back the old 234.
  EXPECT_EQ(bytes, std::string("01\0\0\0", 5)) << "growing adds zeros";
  EXPECT_EQ(FSSetForkSize(a, fsFromStart, 0), noErr);
  EXPECT_EQ(Size(b), 0);
  for (FSIORefNum fork : {a, b}) EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, ForkInformationDescribesThePath) {
  FSIORefNum fork = OpenWith("0123456789", fsRdWrPerm);
  ASSERT_EQ(FSSetForkPosition(fork, fsFromStart, 6), noErr);
  FSForkInfo info;
  // Filled with a pattern first, so that a field the call leaves alone does not look like a
  // plausible zero.
  memset(&info, 0xCC, sizeof(info));
  FSIORefNum actual = 0;
  FSRef ref;
  HFSUniStr255 name;
  ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, &actual, &info, &ref, &name), noErr);
  EXPECT_EQ(actual, fork);
  EXPECT_EQ(info.permissions, fsRdWrPerm);
  EXPECT_EQ(info.currentPosition, 6u);
  EXPECT_EQ(info.logicalEOF, 10u);
  EXPECT_GE(info.physicalEOF, 10u);
  EXPECT_EQ(info.flags & 0x02, resource() ? 0x02 : 0) << "the resource-fork flag";
  // 13 is the length of RESOURCE_FORK; the data fork's name is empty.
  EXPECT_EQ(name.length, resource() ? 13 : 0);
  // Uses the reference that the call itself returned, so the comparisons below also show that it
  // leads to the file behind the path. Both calls must agree on node and allocation.
  FSCatalogInfo catalog = CatalogInfo(ref, kFSCatInfoNodeID | kFSCatInfoDataSizes | kFSCatInfoRsrcSizes);
  EXPECT_EQ(info.nodeID, catalog.nodeID);
  EXPECT_EQ(info.physicalEOF, resource() ? catalog.rsrcPhysicalSize : catalog.dataPhysicalSize);
  // The plugin's way: by reference number alone.
  EXPECT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &info, nullptr, nullptr), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

// Reference 0 walks the open paths in the order of their numbers, a
// closed one left out, with what each would tell by its own number.
TEST_P(ForksTest, IteratingVisitsEveryOpenPathOnce) {
  FSIORefNum first = OpenWith("0123456789", fsRdPerm);
  // Opened between the two others and closed before the walk, so that the iteration has a gap to
  // step over.
  FSIORefNum closed = Open(Ref(Path("file")), resource(), fsRdPerm);
  FSIORefNum last = Open(MakeFile("other"), resource(), fsRdWrPerm);
  ASSERT_EQ(FSSetForkPosition(first, fsFromStart, 4), noErr);
  ASSERT_EQ(Write(last, "ab"), noErr);
  ASSERT_EQ(FSCloseFork(closed), noErr);
  struct Seen {
    FSIORefNum refnum;
    UInt64 position, size;
    SInt8 permissions;
    bool operator==(const Seen &) const = default;
  };
  std::vector<Seen> seen;
  // The walk starts at 0. Each call moves the iterator on to the number of the path it returned,
  // which is how the next call knows where to continue.
  SInt16 iterator = 0;
  OSErr err;
  for (;;) {
    FSIORefNum actual = 0;
    FSForkInfo info;
    HFSUniStr255 name;
    if ((err = FSGetForkCBInfo(0, 0, &iterator, &actual, &info, nullptr, &name)) != noErr) break;
    EXPECT_EQ(iterator, actual);
    EXPECT_EQ(name.length, resource() ? 13 : 0);
    seen.push_back({actual, info.currentPosition, info.logicalEOF, info.permissions});
  }
  EXPECT_EQ(err, errFSNoMoreItems);
  // first was positioned at 4 in a fork of 10 bytes; last wrote two bytes from 0, so both its mark
  // and its size are 2.
  const std::vector<Seen> expected = {{first, 4, 10, fsRdPerm}, {last, 2, 2, fsRdWrPerm}};
  EXPECT_TRUE(seen == expected) << seen.size() << " paths seen";
  iterator = 0;
  EXPECT_EQ(FSGetForkCBInfo(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), paramErr);
  // The iterator is valid again here, so the volume number 7 is what gets refused.
  EXPECT_EQ(FSGetForkCBInfo(0, 7, &iterator, nullptr, nullptr, nullptr, nullptr), nsvErr) << "no volume has a number";
  for (FSIORefNum fork : {first, last}) EXPECT_EQ(FSCloseFork(fork), noErr);
  // With both paths closed the walk ends on its first call.
  EXPECT_EQ(FSGetForkCBInfo(0, 0, &iterator, nullptr, nullptr, nullptr, nullptr), errFSNoMoreItems);
}

TEST_P(ForksTest, FlushSucceedsOnOpenForks) {
  FSIORefNum fork = OpenWith("abc", fsRdWrPerm);
  EXPECT_EQ(Write(fork, "more"), noErr);
  EXPECT_EQ(FSFlushFork(fork), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(ForkNamesTest, DataForkPositionsAndSizesGoFarBeyondFourGiB) {
  FSIORefNum fork = Open(MakeFile("big"), false, fsRdWrPerm);
  // Size and position both lie beyond 2^32, so a value cut to 32 bits anywhere on the way would
  // show as a different number.
  const SInt64 size = 6 * kGiB + 3;
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, size), noErr);
  SInt64 got = 0;
  ASSERT_EQ(FSGetForkSize(fork, &got), noErr);
  EXPECT_EQ(got, size);
  const SInt64 at = 5 * kGiB + 17;
  FSForkIOParam pb;
  memset(&pb, 0, sizeof(pb));
  char bytes[] = "far";
  pb.forkRefNum = fork;
  pb.buffer = bytes;
  pb.requestCount = 3;
  pb.positionMode = fsFromStart;
  pb.positionOffset = at;
  ASSERT_EQ(PBWriteForkSync(&pb), noErr);
  ASSERT_EQ(FSGetForkPosition(fork, &got), noErr);
  EXPECT_EQ(got, at + 3);
  // size - at is 1 GiB less 14 bytes; going back that far from the end lands on the first of the
  // three bytes written.
  ASSERT_EQ(FSSetForkPosition(fork, fsFromLEOF, -(size - at)), noErr);
  std::string back;
  EXPECT_EQ(Read(fork, 3, &back), noErr);
  EXPECT_EQ(back, "far");
  // Reading past 2^32 at the end of the fork.
  ASSERT_EQ(FSSetForkPosition(fork, fsFromLEOF, -2), noErr);
  EXPECT_EQ(Read(fork, 10, &back), eofErr);
  // The last two bytes were never written, so they read as zeros, and the request for 10 stops at
  // the end with eofErr.
  EXPECT_EQ(back, std::string(2, '\0'));
  FSForkInfo info;
  ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &info, nullptr, nullptr), noErr);
  EXPECT_EQ(info.currentPosition, static_cast<UInt64>(size));
  EXPECT_EQ(info.logicalEOF, static_cast<UInt64>(size));
  EXPECT_LT(info.physicalEOF, UInt64{1} << 24) << "sparse: only the written block is allocated";
  // Shrinking below 4 GiB again.
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, kGiB), noErr);
  ASSERT_EQ(FSGetForkPosition(fork, &got), noErr);
  // The read left the mark at the old end, past 6 GiB, and shrinking pulls it back to the new one.
  EXPECT_EQ(got, kGiB);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  struct stat st;
  // Asks the system after the fork is closed, so the size is confirmed apart from the File
  // Manager's own answers.
  ASSERT_EQ(stat(Path("big").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kGiB);
}

TEST_F(ForkNamesTest, ResourceForkIsBoundedByTheSidecarFormat) {
  FSIORefNum fork = Open(MakeFile("file"), true, fsRdWrPerm);
  // AppleDouble entry lengths are 32-bit.
  EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 5 * kGiB), dskFulErr);
  SInt64 size = -1;
  ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(Exists(Sidecar("file"))) << "a refused size makes no sidecar";
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(ForkNamesTest, ResourceForkRefusesTransfersAndReservationsAtTheFarthestPositions) {
  FSIORefNum fork = Open(MakeFile("file"), true, fsRdWrPerm);
  char bytes[] = "far";
  // With 3 bytes to write, the first position would end at 4294967297, just past what 32 bits can
  // hold. The other two would end beyond INT64_MAX, so a bounds check that simply adds offset and
  // count would overflow.
  for (SInt64 at : {SInt64{UINT32_MAX} - 1, INT64_MAX - 2, INT64_MAX}) {
    SCOPED_TRACE(at);
    FSForkIOParam pb;
    memset(&pb, 0, sizeof(pb));
    pb.forkRefNum = fork;
    pb.buffer = bytes;
    pb.requestCount = 3;
    pb.positionMode = fsFromStart;
    pb.positionOffset = at;
    EXPECT_EQ(PBWriteForkSync(&pb), dskFulErr);
    EXPECT_EQ(pb.actualCount, 0u);
    // Starts at 99, so the 0 below must have been stored by the call although it failed.
    UInt64 reserved = 99;
    EXPECT_EQ(FSAllocateFork(fork, 0, fsFromStart, at, 3, &reserved), dskFulErr);
    EXPECT_EQ(reserved, 0u);
  }
  SInt64 size = -1;
  ASSERT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 0);
  EXPECT_FALSE(Exists(Sidecar("file"))) << "a refused transfer makes no sidecar";
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_P(ForksTest, AllocationReservesSpaceWithoutChangingTheSize) {
  FSIORefNum fork = OpenWith("abc", fsRdWrPerm);
  // From the mark: the block already holding the three bytes is not new.
  ASSERT_EQ(FSSetForkPosition(fork, fsFromLEOF, 0), noErr);
  FSForkInfo before, after;
  ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &before, nullptr, nullptr), noErr);
  UInt64 reserved = 0;
  ASSERT_EQ(FSAllocateFork(fork, kFSAllocAllOrNothingMask, fsAtMark, 0, 1 << 20, &reserved), noErr);
  // At least, not exactly, the 1 MiB asked for: space is given out in whole blocks, so the amount
  // can be larger.
  EXPECT_GE(reserved, UInt64{1} << 20);
  ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &after, nullptr, nullptr), noErr);
  EXPECT_EQ(after.logicalEOF, 3u);
  EXPECT_GE(after.physicalEOF, before.physicalEOF + (1 << 20));
  // The same range again: nothing new to reserve.
  ASSERT_EQ(FSAllocateFork(fork, 0, fsAtMark, 0, 1 << 20, &reserved), noErr);
  EXPECT_EQ(reserved, 0u);
  // An unaccepted flag is refused, and so is a start before the fork: the mark is 3, and 3 - 10 is
  // -7.
  EXPECT_EQ(FSAllocateFork(fork, 0x0008, fsAtMark, 0, 10, &reserved), errFSBadAllocFlags);
  EXPECT_EQ(FSAllocateFork(fork, 0, fsFromMark, -10, 10, &reserved), posErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

TEST_F(ForkNamesTest, AllocationBeyondWhatTheVolumeHoldsKeepsNothing) {
  FSIORefNum fork = Open(MakeFile("file", "abc"), false, fsRdWrPerm);
  FSForkInfo before, after;
  ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &before, nullptr, nullptr), noErr);
  UInt64 reserved = 99;
  // Far past the largest file the volume can hold.
  EXPECT_EQ(FSAllocateFork(fork, kFSAllocAllOrNothingMask, fsAtMark, 0, UInt64{1} << 62, &reserved), dskFulErr);
  EXPECT_EQ(reserved, 0u);
  ASSERT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &after, nullptr, nullptr), noErr);
  EXPECT_EQ(after.physicalEOF, before.physicalEOF);
  EXPECT_EQ(after.logicalEOF, 3u);
  EXPECT_EQ(FSCloseFork(fork), noErr);
}

}  // namespace
}  // namespace fmtest
