// Fault injection: the creating calls give null on demand, make nothing
// when they do, and count how often they are called.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cf_test_support.h"
#include "creators.h"

namespace cf_test {
namespace {

// Plans failures of CoreFoundation's creating calls by name and checks which calls then give null,
// how many objects stay alive and how many calls were counted. CFTestingFailCalls takes a number
// of calls to let through and then a number to fail. The plans and counts are not held by the
// fixture but shared by the whole process, so each test starts and ends with a reset. Objects made
// along the way count as calls too, which makes the order of setup and reset matter.
class FaultTest : public testing::Test {
 protected:
  FaultTest() { CFTestingResetFaults(); }
  // Runs even when an ASSERT ends the test early, so a failure still planned cannot reach a later
  // test.
  ~FaultTest() override { CFTestingResetFaults(); }
};

class EveryCreatorFaultTest : public FaultTest, public testing::WithParamInterface<Creator> {};

// `skip` calls work, `count` fail without making anything, then calls work
// again, and every one of them is counted.
TEST_P(EveryCreatorFaultTest, FailsTheChosenCallsOnly) {
  const Creator &creator = GetParam();
  OwnedURL url(MakeURL("dir/leaf"));
  OwnedString string(MakeString(u"leaf"));
  // Making the URL and the string above already counted as calls. Without this reset the creators
  // that use those same calls would end with a count of 5 instead of 4.
  CFTestingResetFaults();
  ASSERT_TRUE(CFTestingFailCalls(creator.name, 1, 2));
  const CFIndex live = CFTestingLiveObjectCount();

  CFTypeRef first = creator.make(url.get(), string.get());
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(creator.make(url.get(), string.get()), nullptr);
  EXPECT_EQ(creator.make(url.get(), string.get()), nullptr);
  // Only the first object was added. A failing call that made something and then lost it would
  // raise this further.
  EXPECT_EQ(CFTestingLiveObjectCount(), live + 1);
  CFTypeRef fourth = creator.make(url.get(), string.get());
  EXPECT_NE(fourth, nullptr);
  EXPECT_EQ(CFTestingCallCount(creator.name), 4);

  // Released by hand and not through Owned, which would let go only after the count below was
  // taken.
  CFRelease(first);
  CFRelease(fourth);
  EXPECT_EQ(CFTestingLiveObjectCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Calls, EveryCreatorFaultTest, testing::ValuesIn(AllCreators()), CreatorTestName);

TEST_F(FaultTest, FaultsOnOneCallLeaveTheOthersAlone) {
  ASSERT_TRUE(CFTestingFailCalls("CFURLCopyLastPathComponent", 0, 1));
  OwnedURL url(MakeURL("/a/b"));
  ASSERT_TRUE(url);
  OwnedURL parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
  EXPECT_TRUE(parent);
  // Uses up the single planned failure, so the same call works again right after it.
  OwnedString failed(CFURLCopyLastPathComponent(url.get()));
  EXPECT_FALSE(failed);
  OwnedString worked(CFURLCopyLastPathComponent(url.get()));
  EXPECT_TRUE(worked);
}

TEST_F(FaultTest, SettingAgainReplacesAndResetForgetsEverything) {
  ASSERT_TRUE(CFTestingFailCalls("CFURLCreateFromFileSystemRepresentation", 0, 3));
  // Replaces the plan to fail three calls at once. If the first plan still held, `first` would be
  // null; under the new one the first call works, the second fails and the third works.
  ASSERT_TRUE(CFTestingFailCalls("CFURLCreateFromFileSystemRepresentation", 1, 1));
  OwnedURL first(MakeURL("/a"));
  OwnedURL second(MakeURL("/a"));
  OwnedURL third(MakeURL("/a"));
  EXPECT_TRUE(first);
  EXPECT_FALSE(second);
  EXPECT_TRUE(third);

  ASSERT_TRUE(CFTestingFailCalls("CFStringCreateWithCharacters", 0, 3));
  // Clears the plan for a different call as well as the count of the three URLs made above.
  CFTestingResetFaults();
  EXPECT_EQ(CFTestingCallCount("CFURLCreateFromFileSystemRepresentation"), 0);
  OwnedString after_reset(MakeString(u"a"));
  EXPECT_TRUE(after_reset);
  EXPECT_EQ(CFTestingCallCount("CFStringCreateWithCharacters"), 1);
}

TEST_F(FaultTest, ListsEveryCreatingCall) {
  std::set<std::string> listed;
  // The list ends at the first null. Comparing sets leaves the order free, but a creating call
  // added to just one of the two lists breaks the equality.
  for (CFIndex i = 0; const char *call = CFTestingFailableCall(i); ++i) listed.insert(call);
  std::set<std::string> creators;
  for (const Creator &creator : AllCreators()) creators.insert(creator.name);
  EXPECT_EQ(listed, creators);
  EXPECT_EQ(CFTestingFailableCall(-1), nullptr);
}

TEST_F(FaultTest, UnknownNamesAndBadNumbersAreRefused) {
  EXPECT_FALSE(CFTestingFailCalls("CFURLGetFSRef", 0, 1));
  // Names are matched with regard to case.
  EXPECT_FALSE(CFTestingFailCalls("cfstringcreatemutablecopy", 0, 1));
  EXPECT_FALSE(CFTestingFailCalls(nullptr, 0, 1));
  EXPECT_FALSE(CFTestingFailCalls("CFStringCreateMutableCopy", 0, 0));
  EXPECT_FALSE(CFTestingFailCalls("CFStringCreateMutableCopy", -1, 1));
  // -1 marks a call that is not counted at all, as opposed to 0 for one not yet made.
  EXPECT_EQ(CFTestingCallCount("CFRelease"), -1);
  OwnedString source(MakeString(u"a"));
  Owned<CFMutableStringRef> copy(CFStringCreateMutableCopy(nullptr, 0, source.get()));
  // Shows that the refused requests planned nothing for this call.
  EXPECT_TRUE(copy);
}

}  // namespace
}  // namespace cf_test
