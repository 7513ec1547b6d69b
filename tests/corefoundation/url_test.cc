// URLs made from POSIX paths: how they split into a last component and a
// parent, for absolute and relative paths, and what path they stand for.
#include <gtest/gtest.h>

#include <string>

#include "cf_test_support.h"

namespace cf_test {
namespace {

// Checks how file paths turn into URLs and back: how a path is split, what a relative URL resolves
// to, and which inputs are refused. Two table-driven suites run the same steps, making a URL,
// copying its last component and then deriving its parent, one for absolute paths and one for
// relative paths inside a prepared working directory. PathOf reads a URL back, with false for the
// path as written and true for the resolved one. The remaining tests cover the remembered base
// directory, equality, lengths and buffer sizes.
struct SplitCase {
  const char *what;
  std::string path;
  bool is_directory;
  std::string url_path;     // the URL's own POSIX path
  std::u16string last;      // its last component
  std::string parent_path;  // the parent's POSIX path, as written
};

void PrintTo(const SplitCase &c, std::ostream *os) { *os << c.what; }

class AbsoluteSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(AbsoluteSplitTest, LastComponentAndParent) {
  const SplitCase &c = GetParam();
  OwnedURL url(MakeURL(c.path, c.is_directory));
  ASSERT_TRUE(url);
  EXPECT_EQ(PathOf(url.get(), false), c.url_path);
  // An absolute path needs no base, so the resolved form equals the written one.
  EXPECT_EQ(PathOf(url.get(), true), c.url_path);

  OwnedString last(CFURLCopyLastPathComponent(url.get()));
  ASSERT_TRUE(last);
  EXPECT_EQ(Characters(last.get()), c.last);

  OwnedURL parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
  ASSERT_TRUE(parent);
  EXPECT_EQ(PathOf(parent.get(), false), c.parent_path);
  // A parent counts as a directory even when the URL it came from was made as a plain file.
  EXPECT_TRUE(CFURLHasDirectoryPath(parent.get()));
}

// Deleting a component is textual, and no dots or double slashes are folded: "/a//b" loses only
// "b" and one slash, leaving "/a/". Where cutting the last part would not lead upwards, the parent
// climbs with ".." instead, so "/" gives "/..", "/a/.." gives "/a/../.." and "/a/." gives "/a/..".
// Percent signs are ordinary characters, and "%20" is not decoded.
INSTANTIATE_TEST_SUITE_P(Paths, AbsoluteSplitTest,
                         testing::Values(SplitCase{"Root", "/", false, "/", u"/", "/.."},
                                         SplitCase{"SlashesAlone", "///", false, "/", u"/", "/.."},
                                         SplitCase{"TopLevel", "/a", false, "/a", u"a", "/"},
                                         SplitCase{"Nested", "/a/b", false, "/a/b", u"b", "/a"},
                                         SplitCase{"TrailingSlashDropped", "/a/b/", false, "/a/b", u"b", "/a"},
                                         SplitCase{"TrailingSlashesDropped", "/a/b///", false, "/a/b", u"b", "/a"},
                                         SplitCase{"Directory", "/a/b/", true, "/a/b", u"b", "/a"},
                                         SplitCase{"DirectoryGainsSlash", "/a/b", true, "/a/b", u"b", "/a"},
                                         SplitCase{"DoubleSlashKept", "/a//b", false, "/a//b", u"b", "/a/"},
                                         SplitCase{"DotKept", "/a/./b", false, "/a/./b", u"b", "/a/."},
                                         SplitCase{"LastIsDot", "/a/.", false, "/a/.", u".", "/a/.."},
                                         SplitCase{"LastIsDotDot", "/a/..", false, "/a/..", u"..", "/a/../.."},
                                         SplitCase{"DotUnderRoot", "/.", false, "/.", u".", "/./.."},
                                         SplitCase{"SpacesAndPercents", "/my dir/50% off%20now", false,
                                                   "/my dir/50% off%20now", u"50% off%20now", "/my dir"},
                                         SplitCase{"NonASCII", "/tmp/Caf\xC3\xA9 \xED\x95\x9C", false,
                                                   "/tmp/Caf\xC3\xA9 \xED\x95\x9C", u"Caf\u00E9 \uD55C", "/tmp"},
                                         SplitCase{"DecomposedNameKeptAsIs", "/e\xCC\x81", false, "/e\xCC\x81",
                                                   u"e\u0301", "/"}),
                         ByWhat());

// One relative path with the two views of its parent. parent_under is given relative to the
// temporary folder, so the rows do not depend on where that folder lies.
struct RelativeCase {
  const char *what;
  std::string path;
  std::u16string last;
  std::string parent_written;  // the parent's path as written
  std::string parent_under;    // the parent's absolute path, under the working directory
};

void PrintTo(const RelativeCase &c, std::ostream *os) { *os << c.what; }

// Runs in a working directory three levels under the temporary folder, so
// that ".." can climb without leaving it.
class RelativeSplitTest : public testing::TestWithParam<RelativeCase> {
 protected:
  // Members are initialised before the constructor's body runs, so temp_ is ready here although it
  // is declared further down.
  RelativeSplitTest() { std::filesystem::create_directories(temp_.path() / "x" / "y" / "z"); }
  std::filesystem::path WorkDir() const { return temp_.path() / "x" / "y" / "z"; }

  TempFolder temp_;
};

TEST_P(RelativeSplitTest, SplitsAsWrittenAndResolvesAgainstWorkingDirectory) {
  const RelativeCase &c = GetParam();
  // Must come before the URL is made, since a relative URL takes its base from the directory
  // current at that moment.
  WorkingDirectory in(WorkDir());
  OwnedURL url(MakeURL(c.path));
  ASSERT_TRUE(url);

  OwnedString last(CFURLCopyLastPathComponent(url.get()));
  ASSERT_TRUE(last);
  EXPECT_EQ(Characters(last.get()), c.last);

  OwnedURL parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
  ASSERT_TRUE(parent);
  EXPECT_EQ(PathOf(parent.get(), false), c.parent_written);
  std::string expected = (temp_.path() / c.parent_under).lexically_normal().string();
  // lexically_normal keeps a trailing slash, which the resolved path is not expected to have. The
  // size test leaves a bare "/" alone.
  if (expected.size() > 1 && expected.back() == '/') expected.pop_back();
  EXPECT_EQ(PathOf(parent.get(), true), expected);
}

// A bare name has no directory part, so its parent is written ".". From x/y/z the path "." has the
// parent "..", which resolves to x/y, and ".." has "../..", which resolves to x.
INSTANTIATE_TEST_SUITE_P(Paths, RelativeSplitTest,
                         testing::Values(RelativeCase{"Name", "a", u"a", ".", "x/y/z"},
                                         RelativeCase{"NameWithSlash", "a/", u"a", ".", "x/y/z"},
                                         RelativeCase{"Nested", "a/b", u"b", "a", "x/y/z/a"},
                                         RelativeCase{"DotSlashName", "./a", u"a", ".", "x/y/z"},
                                         RelativeCase{"Dot", ".", u".", "..", "x/y"},
                                         RelativeCase{"DotDot", "..", u"..", "../..", "x"},
                                         RelativeCase{"UpAndDown", "../b/c", u"c", "../b", "x/y/b"},
                                         RelativeCase{"ParentName", "../a", u"a", "..", "x/y"}),
                         ByWhat());

TEST(CFURL, RelativeURLKeepsTheDirectoryCurrentAtItsMaking) {
  TempFolder first;
  TempFolder second;
  {
    WorkingDirectory in(first.path());
    OwnedURL made(MakeURL("f"));
    ASSERT_TRUE(made);
    // Changing directory after the making must not move the URL. The parent derived below is also
    // made while second is current, yet it must resolve to first, so it inherits the base of its
    // source.
    WorkingDirectory elsewhere(second.path());
    EXPECT_EQ(PathOf(made.get(), false), "f");
    EXPECT_EQ(PathOf(made.get(), true), (first.path() / "f").string());
    OwnedURL parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, made.get()));
    EXPECT_EQ(PathOf(parent.get(), true), first.path().string());
  }
}

// Each step feeds the parent back in: "/a/b", "/a", "/", then "/..". The root is not a stopping
// point, so a loop that climbs until the path no longer changes would not end there.
TEST(CFURL, ParentOfParentClimbs) {
  OwnedURL url(MakeURL("/a/b"));
  OwnedURL parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
  OwnedURL grandparent(CFURLCreateCopyDeletingLastPathComponent(nullptr, parent.get()));
  OwnedURL above_root(CFURLCreateCopyDeletingLastPathComponent(nullptr, grandparent.get()));
  EXPECT_EQ(PathOf(parent.get(), false), "/a");
  EXPECT_EQ(PathOf(grandparent.get(), false), "/");
  EXPECT_EQ(PathOf(above_root.get(), false), "/..");
  OwnedString last(CFURLCopyLastPathComponent(above_root.get()));
  EXPECT_EQ(Characters(last.get()), u"..");
}

TEST(CFURL, CreationRefusesWhatNamesNoPath) {
  const CFIndex live = CFTestingLiveObjectCount();
  // The NUL inside the four bytes is what makes the last call fail; the earlier calls fail on a
  // length of 0, a negative length and a null pointer.
  const UInt8 path[] = {'/', 'a', 0, 'b'};
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, path, 0, false), nullptr);
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, path, -1, false), nullptr);
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, nullptr, 4, false), nullptr);
  EXPECT_EQ(CFURLCreateFromFileSystemRepresentation(nullptr, path, 4, false), nullptr);
  EXPECT_EQ(CFTestingLiveObjectCount(), live);
}

TEST(CFURL, CreationTakesExactlyTheLengthGiven) {
  const char *path = "/a/bc";
  // The length decides where the path ends: four of the five bytes give "/a/b", without the final
  // c.
  OwnedURL url(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8 *>(path), 4, false));
  ASSERT_TRUE(url);
  EXPECT_EQ(PathOf(url.get(), false), "/a/b");
}

// Making the URL accepts the raw byte, because a path need not be valid UTF-8. Only the conversion
// to a string fails, so callers must expect a null component from a URL that is itself good.
TEST(CFURL, LastComponentThatIsNotUTF8GivesNoString) {
  OwnedURL url(MakeURL("/a/\xFF"));
  ASSERT_TRUE(url);
  const CFIndex live = CFTestingLiveObjectCount();
  EXPECT_EQ(CFURLCopyLastPathComponent(url.get()), nullptr);
  EXPECT_EQ(CFTestingLiveObjectCount(), live);
}

// "/abc" takes four bytes and the terminator a fifth, so a buffer of 4 is refused and 5 is the
// smallest that works.
TEST(CFURL, FileSystemRepresentationNeedsRoomForTheTerminator) {
  OwnedURL url(MakeURL("/abc"));
  UInt8 buffer[5];
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(url.get(), true, buffer, 4));
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url.get(), true, buffer, 5));
  EXPECT_STREQ(reinterpret_cast<const char *>(buffer), "/abc");
}

// The flag passed at creation decides, not the slash in the given path: "/a/" made as a file is no
// directory, while "/a" made with true is one. The flag also takes part in equality.
TEST(CFURL, DirectoryFlagFollowsTheTrailingSlash) {
  OwnedURL file(MakeURL("/a/"));
  OwnedURL directory(MakeURL("/a", true));
  EXPECT_FALSE(CFURLHasDirectoryPath(file.get()));
  EXPECT_TRUE(CFURLHasDirectoryPath(directory.get()));
  EXPECT_FALSE(CFEqual(file.get(), directory.get()));
}

TEST(CFURL, EqualityTakesTheBaseIntoAccount) {
  TempFolder temp;
  WorkingDirectory in(temp.path());
  OwnedURL relative(MakeURL("f"));
  OwnedURL same(MakeURL("f/"));
  OwnedURL absolute(MakeURL((temp.path() / "f").string()));
  EXPECT_TRUE(CFEqual(relative.get(), same.get()));
  // Both name the same file, but one is a relative path with a base and the other stands alone, so
  // they differ until the relative one is resolved below.
  EXPECT_FALSE(CFEqual(relative.get(), absolute.get()));

  OwnedURL resolved(CFURLCopyAbsoluteURL(relative.get()));
  ASSERT_TRUE(resolved);
  EXPECT_TRUE(CFEqual(resolved.get(), absolute.get()));
  EXPECT_EQ(PathOf(resolved.get(), false), (temp.path() / "f").string());
}

// No new object is made here. The call returns its argument with one more reference, so the count
// is 2 and each wrapper has its own reference to release.
TEST(CFURL, AbsoluteURLOfAnAbsoluteURLIsItself) {
  OwnedURL url(MakeURL("/a/b"));
  OwnedURL same(CFURLCopyAbsoluteURL(url.get()));
  EXPECT_EQ(same.get(), url.get());
  EXPECT_EQ(CFGetRetainCount(url.get()), 2);
}

TEST(CFURL, StringsAndURLsAreNeverEqual) {
  OwnedURL url(MakeURL("/a"));
  OwnedString string(MakeString(u"/a"));
  EXPECT_FALSE(CFEqual(url.get(), string.get()));
}

}  // namespace
}  // namespace cf_test
