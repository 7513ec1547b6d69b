// CFURLGetFSRef on real folders: the parent of a path becomes a File
// Manager reference exactly when that folder exists.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cf_test_support.h"
#include "file_manager.h"

namespace cf_test {
namespace {

// The node ID the File Manager gives the object `ref` names; 0 if none.
UInt32 NodeID(const FSRef &ref) {
  FSCatalogInfo info{};
  // Asks for the node ID alone, so no other field of `info` may be relied on.
  if (FSGetCatalogInfo(&ref, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr) != noErr) {
    return 0;
  }
  return info.nodeID;
}

// Gets the expected ID straight from a path, without a URL, so the result under test is compared
// with something found independently.
UInt32 NodeIDOfPath(const std::string &path) {
  FSRef ref{};
  if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr) != noErr) {
    return 0;
  }
  return NodeID(ref);
}

struct ParentCase {
  const char *what;
  bool relative;       // given relative to the temporary folder, from inside it
  std::string path;    // under the temporary folder
  bool found;          // whether the parent is there
  std::string parent;  // the parent's path under the temporary folder
};

// googletest finds this through the argument's namespace and prints the name of a failing case
// instead of its raw bytes.
void PrintTo(const ParentCase &c, std::ostream *os) { *os << c.what; }

// The temporary folder holds "dir/sub/", "a b%20\u00E9/" and the file "file".
class ParentReferenceTest : public testing::TestWithParam<ParentCase> {
 protected:
  ParentReferenceTest() {
    std::filesystem::create_directories(temp_.path() / "dir" / "sub");
    // The "%20" is three literal characters of the name. Treating the path as an already escaped
    // URL would turn them into a space and miss the folder.
    std::filesystem::create_directory(temp_.path() / "a b%20\xC3\xA9");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // test body runs.
    std::ofstream(temp_.path() / "file") << "data";
  }

  TempFolder temp_;
};

TEST_P(ParentReferenceTest, ReferenceNamesTheParentFolder) {
  const ParentCase &c = GetParam();
  // Relative cases need this before the URL is made; absolute ones are not affected by it.
  WorkingDirectory in(temp_.path());
  OwnedURL url(MakeURL(c.relative ? c.path : (temp_.path() / c.path).string()));
  ASSERT_TRUE(url);
  OwnedURL parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
  ASSERT_TRUE(parent);

  FSRef ref{};
  ASSERT_EQ(CFURLGetFSRef(parent.get(), &ref), c.found);
  if (c.found) {
    const UInt32 expected = NodeIDOfPath((temp_.path() / c.parent).string());
    // Both helpers give 0 on failure, so without this check two failed lookups would count as a
    // match.
    ASSERT_NE(expected, 0u);
    EXPECT_EQ(NodeID(ref), expected);
  }
}

// The last component is dropped before dots are resolved: "dir/sub/../new" leaves "dir/sub/..",
// which is "dir". In "dir/new/" the component dropped is "new" and not an empty one after the
// slash. ParentIsAFile expects a reference, so existence is what counts and not being a folder.
INSTANTIATE_TEST_SUITE_P(Paths, ParentReferenceTest,
                         testing::Values(ParentCase{"InTheFolder", false, "new.txt", true, ""},
                                         ParentCase{"Nested", false, "dir/sub/new", true, "dir/sub"},
                                         ParentCase{"TrailingSlashDropped", false, "dir/new/", true, "dir"},
                                         ParentCase{"DotInParent", false, "dir/./new", true, "dir"},
                                         ParentCase{"DotDotInParent", false, "dir/sub/../new", true, "dir"},
                                         ParentCase{"SpacesPercentAndAccent", false, "a b%20\xC3\xA9/leaf", true,
                                                    "a b%20\xC3\xA9"},
                                         ParentCase{"ParentIsAFile", false, "file/leaf", true, "file"},
                                         ParentCase{"MissingParent", false, "missing/new", false, ""},
                                         ParentCase{"MissingGrandparent", false, "missing/deeper/new", false, ""},
                                         ParentCase{"MissingUnderExisting", false, "dir/missing/new", false, ""},
                                         ParentCase{"RelativeName", true, "new", true, ""},
                                         ParentCase{"RelativeNested", true, "dir/sub/new", true, "dir/sub"},
                                         ParentCase{"RelativeDotDot", true, "dir/sub/../../dir/new", true, "dir"},
                                         ParentCase{"RelativeMissing", true, "missing/new", false, ""}),
                         ByWhat());

TEST(CFURLGetFSRef, RelativeParentIsTheFolderCurrentAtMaking) {
  TempFolder made_in;
  TempFolder elsewhere;
  // Exists in one of the two folders only, so resolving the path against the wrong one gives no
  // reference at all.
  std::filesystem::create_directory(made_in.path() / "only-here");
  {
    WorkingDirectory in(made_in.path());
    OwnedURL url(MakeURL("only-here/new"));
    ASSERT_TRUE(url);
    // The move comes after the URL is made but before its parent is, so the parent can be found
    // only if the URL kept the folder it was made in. The two objects go in reverse order, which
    // restores the original working directory before either temporary folder is destroyed.
    WorkingDirectory moved(elsewhere.path());
    OwnedURL made(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
    FSRef ref{};
    ASSERT_TRUE(CFURLGetFSRef(made.get(), &ref));
    EXPECT_EQ(NodeID(ref), NodeIDOfPath((made_in.path() / "only-here").string()));
  }
}

TEST(CFURLGetFSRef, RootAndAboveRootAreTheRootFolder) {
  const UInt32 kRootNodeID = 2;
  // Dropping "new" from "/new" leaves the root. "/" has nothing above it and must give the root as
  // well, not a failure.
  for (const char *path : {"/new", "/"}) {
    // Both rounds share the same lines, so a failure needs the path to tell them apart.
    SCOPED_TRACE(path);
    OwnedURL url(MakeURL(path));
    OwnedURL parent(CFURLCreateCopyDeletingLastPathComponent(nullptr, url.get()));
    FSRef ref{};
    ASSERT_TRUE(CFURLGetFSRef(parent.get(), &ref));
    EXPECT_EQ(NodeID(ref), kRootNodeID);
  }
}

TEST(CFURLGetFSRef, NoReferenceOutGivesFalse) {
  // The root exists, so the null output is the only reason left for the call to give false.
  OwnedURL url(MakeURL("/"));
  EXPECT_FALSE(CFURLGetFSRef(url.get(), nullptr));
}

}  // namespace
}  // namespace cf_test
