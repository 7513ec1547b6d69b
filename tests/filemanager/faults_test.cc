// The fault-injection controls: which calls fail, how often, with what,
// and that a failed call changes nothing.
#include <errno.h>
#include <string.h>

#include <set>
#include <string>

#include "fm_fixture.h"

namespace fmtest {
namespace {

class FaultsTest : public FileManagerTest {
 protected:
  // By default the fault hits the next matching call once, with any permission and on either fork.
  // Tests then set count, permission, fork or posixErrno to widen or narrow it. The values are
  // given by position, so their order must follow the fields of FMTestFault.
  static FMTestFault Fault(const char *call, OSErr result) {
    return {call, 0, 1, result, 0, kFMTestAnyPermission, kFMTestAnyFork};
  }
  // Unlike the fixture's Open, which expects success, this hands back the result of the opening. A
  // fork that does open is closed at once, so callers have nothing to release and the check in
  // TearDown still holds.
  OSErr OpenResult(const FSRef &ref, bool resource, SInt8 permission) {
    HFSUniStr255 name;
    resource ? FSGetResourceForkName(&name) : FSGetDataForkName(&name);
    FSIORefNum fork = 0;
    OSErr err = FSOpenFork(&ref, name.length, name.unicode, permission, &fork);
    if (err == noErr) {
      EXPECT_EQ(FSCloseFork(fork), noErr);
    }
    return err;
  }
};

TEST_F(FaultsTest, NextCallsFailThenTheFaultIsSpent) {
  FSRef ref = MakeFile("file");
  // Skip 0 and count 2: the first and second calls fail and the third goes through.
  ASSERT_EQ(FMTestFailCalls("FSGetCatalogInfo", 0, 2, ioErr), noErr);
  FSCatalogInfo info;
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), ioErr);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), ioErr);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
  // Other calls are not affected meanwhile.
  ASSERT_EQ(FMTestFailCalls("FSGetCatalogInfo", 0, 1, ioErr), noErr);
  // Opening a fork neither meets the pending fault nor uses it up, so the catalog call after it
  // still fails.
  EXPECT_EQ(OpenResult(ref, false, fsRdPerm), noErr);
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), ioErr);
}

TEST_F(FaultsTest, SkipLetsMatchingCallsThroughFirst) {
  // Skip 2 and count 1: calls one and two pass, the third fails and the fourth passes again.
  ASSERT_EQ(FMTestFailCalls("FSGetDataForkName", 2, 1, mFulErr), noErr);
  HFSUniStr255 name;
  EXPECT_EQ(FSGetDataForkName(&name), noErr);
  EXPECT_EQ(FSGetDataForkName(&name), noErr);
  EXPECT_EQ(FSGetDataForkName(&name), mFulErr);
  EXPECT_EQ(FSGetDataForkName(&name), noErr);
}

TEST_F(FaultsTest, PermissionAndForkNarrowWhatMatches) {
  FSRef ref = MakeFile("file");
  FMTestFault writes = Fault("FSOpenFork", afpAccessDenied);
  writes.permission = fsRdWrPerm;
  // The count is larger than the two failures needed, so the read-only opening below passes
  // because its permission does not match, not because the fault is spent.
  writes.count = 10;
  ASSERT_EQ(FMTestInjectFault(&writes), noErr);
  EXPECT_EQ(OpenResult(ref, false, fsRdPerm), noErr);
  EXPECT_EQ(OpenResult(ref, false, fsRdWrPerm), afpAccessDenied);
  EXPECT_EQ(OpenResult(ref, true, fsRdWrPerm), afpAccessDenied);
  // Two of the ten failures are used by now. The other eight would hit the read-write openings
  // that follow, so they are cleared first.
  FMTestResetFaults();

  FMTestFault resource = Fault("PBWriteForkSync", dskFulErr);
  resource.fork = kFMTestResourceFork;
  ASSERT_EQ(FMTestInjectFault(&resource), noErr);
  FSIORefNum data = Open(ref, false, fsRdWrPerm);
  FSIORefNum rsrc = Open(ref, true, fsRdWrPerm);
  // The data write does not match the fork asked for and leaves the fault in place. The first
  // resource write takes it, and the second one succeeds.
  EXPECT_EQ(Write(data, "d"), noErr);
  EXPECT_EQ(Write(rsrc, "r"), dskFulErr);
  EXPECT_EQ(Write(rsrc, "r"), noErr);
  EXPECT_EQ(FSCloseFork(data), noErr);
  EXPECT_EQ(FSCloseFork(rsrc), noErr);
}

TEST_F(FaultsTest, SystemErrorsMapToTheFileManagerCodes) {
  FSRef ref = MakeFile("file");
  struct Case {
    int posixErrno;
    OSErr result;
  } cases[] = {
      {EACCES, afpAccessDenied},
      {EPERM, permErr},
      {EROFS, wPrErr},
      {ENOSPC, dskFulErr},
      {EFBIG, dskFulErr},
      {EDQUOT, errFSQuotaExceeded},
      {ENOENT, fnfErr},
      {ENOTDIR, dirNFErr},
      {EEXIST, dupFNErr},
      {ENAMETOOLONG, errFSNameTooLong},
      {ENOTEMPTY, fBsyErr},
      {EBUSY, fBsyErr},
      {EISDIR, notAFileErr},
      {EMFILE, tmfoErr},
      {ENOMEM, mFulErr},
      {EIO, ioErr},
      {EXDEV, ioErr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(strerror(c.posixErrno));
    // The result stays noErr and posixErrno is set instead, so the code that the caller sees has
    // to come from the errno map. The map is not one to one: ENOSPC and EFBIG both give dskFulErr.
    FMTestFault fault = Fault("FSOpenFork", noErr);
    fault.posixErrno = c.posixErrno;
    ASSERT_EQ(FMTestInjectFault(&fault), noErr);
    // The fault has a count of 1 and this opening spends it, so the next case starts with nothing
    // pending.
    EXPECT_EQ(OpenResult(ref, false, fsRdWrPerm), c.result);
  }
}

TEST_F(FaultsTest, FailedCallsChangeNothing) {
  FSRef ref = MakeFile("file", "abc");
  ASSERT_EQ(FMTestFailCalls("FSDeleteObject", 0, 1, fBsyErr), noErr);
  EXPECT_EQ(FSDeleteObject(&ref), fBsyErr);
  EXPECT_TRUE(Exists(Path("file")));

  FSIORefNum fork = Open(ref, false, fsRdWrPerm);
  ASSERT_EQ(FMTestFailCalls("PBWriteForkSync", 0, 1, ioErr), noErr);
  // Starts at 9 so that the 0 below shows a count was stored although the call failed.
  UInt32 actual = 9;
  EXPECT_EQ(Write(fork, "zz", &actual), ioErr);
  EXPECT_EQ(actual, 0u);
  SInt64 mark = -1;
  EXPECT_EQ(FSGetForkPosition(fork, &mark), noErr);
  // The path was just opened with its mark at 0, and a failed write must not move it.
  EXPECT_EQ(mark, 0);
  ASSERT_EQ(FMTestFailCalls("FSSetForkSize", 0, 1, ioErr), noErr);
  EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 0), ioErr);
  SInt64 size = -1;
  EXPECT_EQ(FSGetForkSize(fork, &size), noErr);
  EXPECT_EQ(size, 3);
  ASSERT_EQ(FMTestFailCalls("FSCreateFileUnicode", 0, 1, dskFulErr), noErr);
  FSRef folder = Ref(dir());
  std::u16string name = U16("new");
  EXPECT_EQ(FSCreateFileUnicode(&folder, 3, reinterpret_cast<const UniChar *>(name.data()), kFSCatInfoNone, nullptr,
                                nullptr, nullptr),
            dskFulErr);
  EXPECT_FALSE(Exists(Path("new")));
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // Had the failed write gone through, the file would begin with zz; had the failed resize gone
  // through, it would be empty.
  EXPECT_EQ(ReadFile(Path("file")), "abc");
}

TEST_F(FaultsTest, FailingCloseStillReleasesThePath) {
  FSIORefNum fork = Open(MakeFile("file"), false, fsRdPerm);
  ASSERT_EQ(FMTestFailCalls("FSCloseFork", 0, 1, ioErr), noErr);
  // The injected error is reported, yet the path is gone: the count drops to 0, and a second close
  // finds no such number.
  EXPECT_EQ(FSCloseFork(fork), ioErr);
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  EXPECT_EQ(FSCloseFork(fork), rfNumErr);
}

TEST_F(FaultsTest, EveryCallIsListedAndCanBeFailedByName) {
  // Kept as a set, so the order in which the calls are listed does not matter. A new failable call
  // has to be added here as well.
  const std::set<std::string> calls = {
      "FSGetDataForkName", "FSGetResourceForkName", "FSOpenFork",      "FSCloseFork",       "FSFlushFork",
      "FSGetForkCBInfo",   "FSGetForkSize",         "FSSetForkSize",   "FSGetForkPosition", "FSSetForkPosition",
      "FSAllocateFork",    "PBReadForkSync",        "PBWriteForkSync", "PBReadForkAsync",   "PBWriteForkAsync",
      "FSGetCatalogInfo",  "FSCreateFileUnicode",   "FSDeleteObject",  "FSPathMakeRef",     "FSMakeFSRefUnicode",
  };
  std::set<std::string> listed;
  // The list is read by index until a null pointer ends it, so the valid indexes run from 0
  // without gaps.
  for (int32_t i = 0; const char *call = FMTestFailableCall(i); ++i) listed.insert(call);
  EXPECT_EQ(listed, calls);
  EXPECT_EQ(FMTestFailableCall(-1), nullptr);
  // Arms one failure for every name at once. They all wait side by side, and the calls below use
  // them up one at a time.
  for (const std::string &call : calls) EXPECT_EQ(FMTestFailCalls(call.c_str(), 0, 1, ioErr), noErr) << call;
  // The refusals in turn: a name that is not listed, a count of 0, a negative skip, no name, and
  // no fault record.
  EXPECT_EQ(FMTestFailCalls("FSOpenDF", 0, 1, ioErr), paramErr);
  EXPECT_EQ(FMTestFailCalls("FSOpenFork", 0, 0, ioErr), paramErr);
  EXPECT_EQ(FMTestFailCalls("FSOpenFork", -1, 1, ioErr), paramErr);
  EXPECT_EQ(FMTestFailCalls(nullptr, 0, 1, ioErr), paramErr);
  EXPECT_EQ(FMTestInjectFault(nullptr), paramErr);
  // Each one fails once.
  FSRef ref;
  std::string path = Path("x");
  // The file is made by hand because MakeFile would go through Ref, which expects FSPathMakeRef to
  // succeed, and that call is armed to fail here.
  WriteFile(path, "x");
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), ioErr);
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr);
  HFSUniStr255 name;
  EXPECT_EQ(FSGetResourceForkName(&name), ioErr);
  FSIORefNum fork = 0;
  // A name of length 0 means the data fork. The fixture's Open is avoided because it asks for the
  // fork's name first and would run into the fault armed for that call.
  EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &fork), ioErr);
  ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &fork), noErr);
  SInt64 value;
  UInt64 count;
  FSForkInfo info;
  EXPECT_EQ(FSFlushFork(fork), ioErr);
  EXPECT_EQ(FSGetForkCBInfo(fork, 0, nullptr, nullptr, &info, nullptr, nullptr), ioErr);
  EXPECT_EQ(FSGetForkSize(fork, &value), ioErr);
  EXPECT_EQ(FSSetForkSize(fork, fsFromStart, 0), ioErr);
  EXPECT_EQ(FSGetForkPosition(fork, &value), ioErr);
  EXPECT_EQ(FSSetForkPosition(fork, fsFromStart, 0), ioErr);
  EXPECT_EQ(FSAllocateFork(fork, 0, fsAtMark, 0, 1, &count), ioErr);
  std::string bytes;
  EXPECT_EQ(Read(fork, 1, &bytes), ioErr);
  EXPECT_EQ(Write(fork, "y"), ioErr);
  // The path is released in spite of the error, so TearDown finds no open fork.
  EXPECT_EQ(FSCloseFork(fork), ioErr);
  // Faults are still pending for the calls not made above, FSGetDataForkName among them. The
  // success on the next line is therefore owed to the reset.
  FMTestResetFaults();
  EXPECT_EQ(FSGetDataForkName(&name), noErr) << "reset removes the rest";
}

}  // namespace
}  // namespace fmtest
