// The errno map where the failed call gives an errno a meaning of its own;
// what every errno means to any call is checked through injected faults in
// faults_test.cc.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include "errors.h"

namespace {

using fm::ErrnoContext;

TEST(ErrnoMap, TheCallsContextDecidesBeforeTheCommonMeaning) {
  struct Case {
    int posixErrno;
    ErrnoContext context;
    OSErr result;
  } cases[] = {
      {EEXIST, ErrnoContext::kRemoveFolder, fBsyErr},    {EEXIST, ErrnoContext::kAny, dupFNErr},
      {ENOTEMPTY, ErrnoContext::kRemoveFolder, fBsyErr}, {EACCES, ErrnoContext::kRemoveFolder, afpAccessDenied},
      {ENOTDIR, ErrnoContext::kResolvePath, fnfErr},     {ENOTDIR, ErrnoContext::kAny, dirNFErr},
      {ENOENT, ErrnoContext::kResolvePath, fnfErr},      {ENOENT, ErrnoContext::kSidecar, noErr},
      {ENAMETOOLONG, ErrnoContext::kSidecar, noErr},     {ENAMETOOLONG, ErrnoContext::kAny, errFSNameTooLong},
      {EACCES, ErrnoContext::kSidecar, afpAccessDenied}, {EIO, ErrnoContext::kSidecar, ioErr},
      {EEXIST, ErrnoContext::kSidecar, dupFNErr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << strerror(c.posixErrno) << " in context " << static_cast<int>(c.context));
    EXPECT_EQ(fm::ErrnoToOSErr(c.posixErrno, c.context), c.result);
  }
}

TEST(ErrnoMap, SystemResultReadsErrnoOnlyWhenTheCallFailed) {
  errno = ENOENT;
  EXPECT_EQ(fm::SystemResult(0), noErr);
  EXPECT_EQ(fm::SystemResult(-1), fnfErr);
  EXPECT_EQ(fm::SystemResult(-1, ErrnoContext::kSidecar), noErr);
  errno = EACCES;
  EXPECT_EQ(fm::SystemResult(-1, ErrnoContext::kSidecar), afpAccessDenied);
}

}  // namespace
