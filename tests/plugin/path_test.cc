// Opening and creating streams by POSIX path: the path's text, the leaf's
// normalisation and bound, and what failures leave behind.

#include <functional>

#include "cf_testing.h"
#include "fm_testing.h"
#include "plugin_test.h"

namespace lbs_test {
namespace {

using PluginPath = PluginTest;

TEST_F(PluginPath, OpenByPath) {
  WriteFile("f", "0123456789");
  struct Case {
    const char *what;
    // The optional WinShareMode argument. The stream opens and reads the same whether it is left
    // out, is 0 or 1, or is an arbitrary number such as 12345.
    std::vector<Value> extra;  // after path and write
  };
  const Case cases[] = {
      {"WinShareMode left out", {}},
      {"WinShareMode 0", {Value::Integer(0)}},
      {"WinShareMode 1", {Value::Integer(1)}},
      {"WinShareMode 12345", {Value::Integer(12345)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Value> args = {Text(PathOf("f")), Value::Boolean(false)};
    // An empty `extra` leaves the call with two arguments, which tests the form without a share
    // mode.
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Value stream = Shared("Open", args).value;
    ASSERT_FALSE(stream.isNil());
    EXPECT_FALSE(Get(stream, "CanWrite").value.boolean());
    EXPECT_EQ(Read(stream, 4), "0123");
  }
  Value writer = Shared("Open", {Text(PathOf("f")), Value::Boolean(true)}).value;
  ASSERT_FALSE(writer.isNil());
  EXPECT_TRUE(Get(writer, "CanWrite").value.boolean());
}

TEST_F(PluginPath, PathsThatNameNothingGiveNil) {
  // (A nil argument makes the host choose the folderitem overloads.)
  const std::vector<Value> paths = {Text(""), Text(PathOf("absent")), Text(PathOf("absent/f"))};
  for (const Value &path : paths) {
    for (const char *method : {"Open", "OpenAsResStream"}) {
      // Write access is requested, yet no file may appear: opening by path never creates one, as
      // the empty listing at the end confirms.
      CallResult result = Shared(method, {path, Value::Boolean(true)});
      EXPECT_TRUE(result.value.isNil()) << method;
      EXPECT_FALSE(result.exception) << method;
    }
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(PluginPath, CreateByPathReplacesWhatIsThere) {
  WriteFile("f", "old");
  Value stream = Shared("Create", {Text(PathOf("f")), Text("TEXT"), Text("ttxt")}).value;
  ASSERT_FALSE(stream.isNil());
  EXPECT_EQ(Length(stream), 0);
  Write(stream, "new");
  Close(stream);
  EXPECT_EQ(ReadFile("f"), "new");

  // Creating the resource stream replaces the whole file and not just that fork, so the "new"
  // written above is lost as well.
  Value resource = Shared("CreateResStream", {Text(PathOf("f")), Value(), Value()}).value;
  ASSERT_FALSE(resource.isNil());
  EXPECT_EQ(host().ClassOf(resource), "LargeBinaryStreamQZT");
  Write(resource, "rsrc");
  Close(resource);
  EXPECT_EQ(ReadFile("f"), "") << "the data fork of the new file is empty";
  AppleDouble sidecar = ReadAppleDouble(ReadFile("._f"));
  // Both conditions must hold before `resourceFork` is dereferenced below.
  ASSERT_TRUE(sidecar.valid && sidecar.resourceFork);
  EXPECT_EQ(*sidecar.resourceFork, "rsrc");
}

TEST_F(PluginPath, LeafIsDecomposedAndBounded) {
  struct Case {
    const char *what;
    std::string leaf;     // as given, in UTF-8
    std::string created;  // the name on disk; empty: nothing is created
  };
  const std::string e255(255, 'e');
  // The limit of 255 units applies after decomposition. The accented letter becomes "e" plus a
  // combining accent, so 254 letters and one accented letter are 255 units as given but 256 once
  // decomposed, and creation is refused.
  const Case cases[] = {
      {"precomposed letter", "caf\xC3\xA9", "cafe\xCC\x81"},
      {"already decomposed", "cafe\xCC\x81", "cafe\xCC\x81"},
      {"255 units", e255, e255},
      {"256 units after decomposition", std::string(254, 'e') + "\xC3\xA9", ""},
      {"300 units", std::string(300, 'e'), ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string &name : Listing()) std::filesystem::remove(PathOf(name));
    CallResult result = Shared("Create", {Text(PathOf(c.leaf)), Value(), Value()});
    EXPECT_FALSE(result.exception);
    if (c.created.empty()) {
      EXPECT_TRUE(result.value.isNil());
      // A name that is too long must fail outright. Cutting it to fit would create a file under a
      // name the caller never gave.
      EXPECT_TRUE(Listing().empty()) << "no shortened name is created";
    } else {
      EXPECT_FALSE(result.value.isNil());
      EXPECT_EQ(Listing(), std::vector<std::string>{c.created});
    }
  }
}

TEST_F(PluginPath, TypeAndCreatorNeedRoomForTheSidecarsName) {
  // They live in "._" + name, which must fit the volume's 255 bytes too.
  struct Case {
    size_t bytes;
    bool types;
    bool created;
  } cases[] = {{253, true, true}, {254, true, false}, {255, true, false}, {255, false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes << (c.types ? " with" : " without") << " type and creator");
    for (const std::string &name : Listing()) std::filesystem::remove(PathOf(name));
    const std::string leaf(c.bytes, 'n');
    CallResult result = c.types ? Shared("Create", {Text(PathOf(leaf)), Text("TEXT"), Text("ttxt")})
                                : Shared("Create", {Text(PathOf(leaf)), Value(), Value()});
    EXPECT_FALSE(result.exception);
    EXPECT_EQ(result.value.isNil(), !c.created);
    // When the sidecar does not fit, the list stays empty: the file must not be left behind
    // without its type and creator. The sidecar is listed first, since "." sorts before "n".
    std::vector<std::string> expected;
    if (c.created && c.types) expected.push_back("._" + leaf);
    if (c.created) expected.push_back(leaf);
    EXPECT_EQ(Listing(), expected);
  }
}

TEST_F(PluginPath, EitherSpellingOfANameIsTheFileCreatedByPath) {
  // Create by path decomposes the leaf; opening, creating again and
  // folderitems by the precomposed spelling all meet that one file.
  struct Case {
    const char *what;
    // `leaf` holds the bytes passed to Create in the given encoding, while the two spellings are
    // always UTF-8. In the Mac Roman rows the bytes therefore differ from both spellings, though
    // the name is the same.
    std::string leaf;  // as the path string holds it
    uint32_t encoding;
    std::string precomposed, decomposed;  // UTF-8
  };
  const std::string cafe = "caf\xC3\xA9", cafeDecomposed = "cafe\xCC\x81";
  // Hangul has no separate accent to split off: one syllable of three bytes becomes three jamo of
  // three bytes each.
  const std::string han = "\xED\x95\x9C", hanJamo = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";
  const Case cases[] = {
      {"UTF-8", cafe, kREALTextEncodingUTF8, cafe, cafeDecomposed},
      {"Mac Roman", "caf\x8E", kREALTextEncodingMacRoman, cafe, cafeDecomposed},
      {"bytes of no encoding, read as Mac Roman", "caf\x8E", kREALTextEncodingUnknown, cafe, cafeDecomposed},
      {"Hangul", han, kREALTextEncodingUTF8, han, hanJamo},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string &name : Listing()) std::filesystem::remove(PathOf(name));
    Value made = Shared("Create", {Text(PathOf(c.leaf), c.encoding), Text("TEXT"), Text("ttxt")}).value;
    ASSERT_FALSE(made.isNil());
    Write(made, "first");
    Close(made);
    // Type and creator are given, so there is a sidecar as well, and it must carry the decomposed
    // name just as the file does.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"._" + c.decomposed, c.decomposed}));

    for (const std::string &spelling : {c.precomposed, c.decomposed}) {
      Value opened = Shared("Open", {Text(PathOf(spelling)), Value::Boolean(false)}).value;
      ASSERT_FALSE(opened.isNil());
      EXPECT_EQ(Read(opened, 10), "first");
      Close(opened);
      // The folderitem reaches the same file by either spelling: 5 is the length of "first".
      EXPECT_EQ(Call(Item(spelling), "LogicalFileDataLengthQZT").value.int64(), 5);
    }
    // A second Create by the other spelling replaces the file rather than
    // making a second one beside it.
    Value again = Shared("Create", {Text(PathOf(c.precomposed)), Text("TEXT"), Text("ttxt")}).value;
    ASSERT_FALSE(again.isNil());
    // Length 0 shows that the file holding "first" was replaced and not merely reopened. The
    // listing below shows that no second spelling appeared beside it.
    EXPECT_EQ(Length(again), 0);
    Close(again);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"._" + c.decomposed, c.decomposed}));
  }
}

// The missing folder is not made on the way, and an empty path fails in the same manner.
TEST_F(PluginPath, CreateInAMissingFolderGivesNil) {
  CallResult result = Shared("Create", {Text(PathOf("missing/f")), Value(), Value()});
  EXPECT_TRUE(result.value.isNil());
  EXPECT_TRUE(Listing().empty());
  EXPECT_TRUE(Shared("Create", {Text(""), Value(), Value()}).value.isNil());
}

// Creating by path splits the path into parent and leaf with these three calls, after the old file
// has been deleted. Failing each in turn checks that whatever was obtained before it is released.
TEST_F(PluginPath, CoreFoundationFailuresReleaseEverything) {
  const char *const calls[] = {"CFURLCreateFromFileSystemRepresentation", "CFURLCopyLastPathComponent",
                               "CFURLCreateCopyDeletingLastPathComponent"};
  for (const char *call : calls) {
    SCOPED_TRACE(call);
    // Written anew in every round, because the round before has deleted it.
    WriteFile("f", "old");
    // Taken just before the call, so that a leaked object would show as a higher count afterwards
    // and one released too often as a lower count.
    CFIndex liveBefore = CFTestingLiveObjectCount();
    ASSERT_TRUE(CFTestingFailCalls(call, 0, 1));
    CallResult result = Shared("Create", {Text(PathOf("f")), Value(), Value()});
    EXPECT_TRUE(result.value.isNil());
    // Proves that the plugin got as far as the failing call and did not repeat it, so the nil
    // result has the intended cause.
    EXPECT_EQ(CFTestingCallCount(call), 1);
    EXPECT_EQ(CFTestingLiveObjectCount(), liveBefore);
    EXPECT_FALSE(Exists("f")) << "the old file was deleted before the failure";
    CFTestingResetFaults();
  }
}

// Decomposition needs a mutable copy of the leaf. If none can be made, the creation still goes
// ahead with the name as given, so the precomposed spelling ends up on disk.
TEST_F(PluginPath, LeafWithoutAMutableCopyIsCreatedAsGiven) {
  CFIndex liveBefore = CFTestingLiveObjectCount();
  ASSERT_TRUE(CFTestingFailCalls("CFStringCreateMutableCopy", 0, 1));
  Value stream = Shared("Create", {Text(PathOf("caf\xC3\xA9")), Value(), Value()}).value;
  ASSERT_FALSE(stream.isNil());
  EXPECT_EQ(Listing(), std::vector<std::string>{"caf\xC3\xA9"});
  // The stream is still open here, so an equal count also means that it keeps no CoreFoundation
  // object of its own.
  EXPECT_EQ(CFTestingLiveObjectCount(), liveBefore);
}

TEST_F(PluginPath, FailuresAfterCreation) {
  // The fork of the new file cannot be opened: the empty file stays.
  ASSERT_EQ(FMTestFailCalls("FSOpenFork", 0, 1, ioErr), noErr);
  EXPECT_TRUE(Shared("Create", {Text(PathOf("f")), Value(), Value()}).value.isNil());
  EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
  FMTestResetFaults();

  // No instance: neither the new file nor an open fork remains, and every
  // CoreFoundation object is released exactly once.
  std::filesystem::remove(PathOf("f"));
  CFIndex liveBefore = CFTestingLiveObjectCount();
  ASSERT_TRUE(host().FailCalls("PluginNewInstance", 0, 1));
  EXPECT_TRUE(Shared("CreateResStream", {Text(PathOf("g")), Text("TEXT"), Value()}).value.isNil());
  EXPECT_TRUE(Listing().empty());
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  EXPECT_EQ(CFTestingLiveObjectCount(), liveBefore);

  // Opening: the fork is closed again.
  WriteFile("f", "0123");
  // The contrast with the creation above: the fork is closed here too, but the file existed before
  // the call and so must be kept.
  ASSERT_TRUE(host().FailCalls("PluginNewInstance", 0, 1));
  EXPECT_TRUE(Shared("Open", {Text(PathOf("f")), Value::Boolean(true)}).value.isNil());
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  EXPECT_EQ(ReadFile("f"), "0123");
}

TEST_F(PluginPath, FileManagerRefusalsGiveNil) {
  WriteFile("f", "0123");
  ASSERT_EQ(FMTestFailCalls("FSOpenFork", 0, 1, fnOpnErr), noErr);
  EXPECT_TRUE(Shared("Open", {Text(PathOf("f")), Value::Boolean(true)}).value.isNil());
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  EXPECT_EQ(ReadFile("f"), "0123");

  // By the time FSCreateFileUnicode fails the old "f" is already gone, so the caller loses it and
  // gets no new file in return.
  ASSERT_EQ(FMTestFailCalls("FSCreateFileUnicode", 0, 1, dskFulErr), noErr);
  EXPECT_TRUE(Shared("Create", {Text(PathOf("f")), Text("TEXT"), Value()}).value.isNil());
  EXPECT_TRUE(Listing().empty()) << "the old file was deleted first";
}

// The fork's name is fetched before anything is deleted, even when creating, so a failure here
// costs the caller nothing. That is why one "f" can serve all four rows.
TEST_F(PluginPath, ForkNameFailuresGiveNil) {
  WriteFile("f", "0123");
  struct Case {
    const char *call;
    const char *method;
    bool create;
  } cases[] = {{"FSGetDataForkName", "Open", false},
               {"FSGetResourceForkName", "OpenAsResStream", false},
               {"FSGetDataForkName", "Create", true},
               {"FSGetResourceForkName", "CreateResStream", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    ASSERT_EQ(FMTestFailCalls(c.call, 0, 1, ioErr), noErr);
    // The two families differ in what follows the path: creating takes type and creator, opening
    // takes the write flag.
    CallResult result = c.create ? Shared(c.method, {Text(PathOf("f")), Value(), Value()})
                                 : Shared(c.method, {Text(PathOf("f")), Value::Boolean(true)});
    EXPECT_TRUE(result.value.isNil());
    EXPECT_EQ(ReadFile("f"), "0123") << "nothing was deleted";
  }
}

}  // namespace
}  // namespace lbs_test
