// Reference counting: every object is counted live from its making to its
// last release, and a release past zero stops the process.
#include <gtest/gtest.h>

#include "cf_test_support.h"
#include "creators.h"

namespace cf_test {
namespace {

// Checks reference counting from two sides: the retain count of a single object, and the number of
// live objects reported by CFTestingLiveObjectCount. Each live count is compared with a reading
// taken earlier in the same test, so objects that already exist do not matter. The parameterised
// suite puts the entries of AllCreators through one common check. The death tests match the
// message printed when a dead, null or foreign pointer is passed in.
TEST(CFLifetime, RetainAndReleaseKeepTheObjectUntilTheLastRelease) {
  const CFIndex live = CFTestingLiveObjectCount();
  CFStringRef string = MakeString(u"abc");
  ASSERT_NE(string, nullptr);
  EXPECT_EQ(CFTestingLiveObjectCount(), live + 1);
  EXPECT_EQ(CFGetRetainCount(string), 1);

  EXPECT_EQ(CFRetain(string), string);
  EXPECT_EQ(CFGetRetainCount(string), 2);
  CFRelease(string);
  EXPECT_EQ(CFTestingLiveObjectCount(), live + 1);
  EXPECT_EQ(Characters(string), u"abc");

  CFRelease(string);
  EXPECT_EQ(CFTestingLiveObjectCount(), live);
}

class EveryCreatorTest : public testing::TestWithParam<Creator> {};

// Each creating call hands over one new object, distinct from its sources;
// a relative URL is used so that CFURLCopyAbsoluteURL makes one too.
TEST_P(EveryCreatorTest, MakesExactlyOneNewObject) {
  OwnedURL url(MakeURL("dir/leaf"));
  OwnedString string(MakeString(u"leaf"));
  // Read after both sources exist, so that live + 1 below counts only what the creator makes.
  const CFIndex live = CFTestingLiveObjectCount();
  CFTypeRef made = GetParam().make(url.get(), string.get());
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, url.get());
  EXPECT_NE(made, string.get());
  EXPECT_EQ(CFTestingLiveObjectCount(), live + 1);
  EXPECT_EQ(CFGetRetainCount(made), 1);
  // A count still at 1 shows that the new object took no reference on its source.
  EXPECT_EQ(CFGetRetainCount(url.get()), 1);
  EXPECT_EQ(CFGetRetainCount(string.get()), 1);
  CFRelease(made);
  EXPECT_EQ(CFTestingLiveObjectCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Calls, EveryCreatorTest, testing::ValuesIn(AllCreators()), CreatorTestName);

TEST(CFLifetime, ObjectsOutliveTheirSources) {
  CFURLRef url = MakeURL("/dir/leaf");
  CFStringRef leaf = CFURLCopyLastPathComponent(url);
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
  // This drops the URL's only reference, so the reads below succeed only if the leaf and the
  // parent carry their own data.
  CFRelease(url);
  EXPECT_EQ(Characters(leaf), u"leaf");
  EXPECT_EQ(PathOf(parent, false), "/dir");
  CFRelease(parent);
  CFRelease(leaf);
}

using CFLifetimeDeathTest = testing::Test;

TEST_F(CFLifetimeDeathTest, ReleasePastZeroStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CFStringRef string = MakeString(u"once");
        CFRelease(string);
        CFRelease(string);
      },
      "CoreFoundation: CFRelease: .* is not a live object: released more times than it was "
      "retained");
  // One making and one retain give two references, so the first two releases are legal and the
  // third is the one that must die.
  EXPECT_DEATH(
      {
        CFURLRef url = MakeURL("/a");
        CFRetain(url);
        CFRelease(url);
        CFRelease(url);
        CFRelease(url);
      },
      "CFRelease: .* is not a live object");
}

TEST_F(CFLifetimeDeathTest, UseOfADeadOrNullObjectStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        CFURLRef url = MakeURL("/a");
        CFRelease(url);
        CFRetain(url);
      },
      "CFRetain: .* is not a live object");
  EXPECT_DEATH(
      {
        CFURLRef url = MakeURL("/a");
        CFRelease(url);
        CFURLCopyLastPathComponent(url);
      },
      "CFURLCopyLastPathComponent: .* is not a live object");
  EXPECT_DEATH(CFRelease(nullptr), "CFRelease: null object");
  EXPECT_DEATH(CFRetain(nullptr), "CFRetain: null object");
  // The address of a local variable was never handed out by a creating call, so it must be refused
  // just as a released object is.
  int not_an_object = 0;
  EXPECT_DEATH(CFRelease(&not_an_object), "CFRelease: .* is not a live object");
}

}  // namespace
}  // namespace cf_test
