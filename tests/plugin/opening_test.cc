// Opening and creating streams on a folderitem: what each path out of the
// opening functions gives and what it leaves on disk.

#include <functional>

#include "fm_testing.h"
#include "plugin_test.h"

namespace lbs_test {
namespace {

using PluginOpening = PluginTest;

// A nil first argument makes the host choose the folderitem overloads of
// the shared methods over the path ones.
TEST_F(PluginOpening, NilFolderitemRaisesAndOpensNothing) {
  struct Case {
    const char *method;
    // Selects how the nil folderitem is passed. Shared methods take it as their first argument, so
    // their `args` begin with Value(); the others are extension methods and get it as the
    // receiver.
    bool shared;
    std::vector<Value> args;
  };
  const Case cases[] = {
      {"OpenAsLargeBinaryStreamQZT", false, {Value::Boolean(true)}},
      {"OpenAsResStreamQZT", false, {Value::Boolean(false)}},
      {"CreateLargeBinaryStreamQZT", false, {Text("TEXT"), Text("ttxt")}},
      {"CreateResStreamQZT", false, {Text("TEXT"), Text("ttxt")}},
      {"Open", true, {Value(), Value::Boolean(true)}},
      {"OpenAsResStream", true, {Value(), Value::Boolean(true)}},
      {"Create", true, {Value(), Text("TEXT"), Text("ttxt")}},
      {"CreateResStream", true, {Value(), Text("TEXT"), Text("ttxt")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.method);
    CallResult result = c.shared ? Shared(c.method, c.args) : Extension(Value(), c.method, c.args);
    EXPECT_TRUE(result.value.isNil());
    // This has to be an ASSERT, because the checks below read through `result.exception`.
    ASSERT_TRUE(result.exception);
    EXPECT_EQ(result.exception->className, "NilObjectException");
    EXPECT_EQ(result.exception->message, "file parameter is nil");
    EXPECT_EQ(result.exception->messageEncoding, kREALTextEncodingASCII);
    EXPECT_EQ(result.exception->errorNumber, 0);
  }
  // The table includes the creating methods, so the empty folder shows that the nil check comes
  // before anything is made on disk.
  EXPECT_TRUE(Listing().empty());
}

// Unlike a nil folderitem, a missing file raises nothing, so the caller has to test the result for
// nil. Asking for write access does not create the file either.
TEST_F(PluginOpening, MissingItemGivesNilWithoutException) {
  for (const char *method : {"OpenAsLargeBinaryStreamQZT", "OpenAsResStreamQZT"}) {
    CallResult result = Call(Item("absent"), method, {Value::Boolean(true)});
    EXPECT_TRUE(result.value.isNil()) << method;
    EXPECT_FALSE(result.exception) << method;
  }
  EXPECT_TRUE(Listing().empty());
}

TEST_F(PluginOpening, CanWriteReportsTheWritePermission) {
  WriteFile("f", "0123");
  Value reader = Open("f", false);
  EXPECT_FALSE(Get(reader, "CanWrite").value.boolean()) << "opened with permission 1";
  Write(reader, "ab");
  EXPECT_EQ(Lasterror(reader), wrPermErr);

  Value writer = Open("f", true);
  EXPECT_TRUE(Get(writer, "CanWrite").value.boolean()) << "opened with permission 3";
  Write(writer, "ab");
  EXPECT_EQ(Lasterror(writer), 0);
  // Writing starts at position 0 and overwrites without truncating: "ab" over "0123" leaves
  // "ab23".
  EXPECT_EQ(ReadFile("f"), "ab23");
  // The reader's refused write did not move its position, so these four bytes are read from the
  // start of the fork.
  EXPECT_EQ(Read(reader, 4), "ab23") << "both paths see one fork";
}

TEST_F(PluginOpening, WriteAccessRefusedGivesNilNotAReadOnlyStream) {
  WriteFile("f", "0123");
  // The fault is tied to fsRdWrPerm, so a second attempt with read permission alone would succeed
  // and give a stream. The nil result therefore shows that the plugin does not fall back to
  // reading.
  FMTestFault fault{"FSOpenFork", 0, 1, afpAccessDenied, 0, fsRdWrPerm, kFMTestAnyFork};
  ASSERT_EQ(FMTestInjectFault(&fault), noErr);
  CallResult result = Call(Item("f"), "OpenAsLargeBinaryStreamQZT", {Value::Boolean(true)});
  EXPECT_TRUE(result.value.isNil());
  EXPECT_FALSE(result.exception);
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  Value reader = Open("f", false);
  EXPECT_EQ(Read(reader, 4), "0123");
}

// CanWrite depends on FSGetForkCBInfo, which is asked about the fork once it is open. If that call
// fails, the property stays false but the stream is still returned and its writes succeed, so a
// false CanWrite does not prove that writing is impossible.
TEST_F(PluginOpening, ForkInformationUnavailableLeavesCanWriteFalse) {
  WriteFile("f", "0123");
  ASSERT_EQ(FMTestFailCalls("FSGetForkCBInfo", 0, 1, ioErr), noErr);
  Value stream = Open("f", true);
  EXPECT_FALSE(Get(stream, "CanWrite").value.boolean());
  Write(stream, "ab");
  EXPECT_EQ(Lasterror(stream), 0) << "the stream works all the same";
}

TEST_F(PluginOpening, EveryStreamIsOfTheStreamClass) {
  WriteFile("f", "0123");
  struct Case {
    const char *method;
    const char *item;
    std::vector<Value> args;
  };
  // Only "f" exists beforehand, for the opening methods. The creating ones get names of their own
  // and so make new files.
  const Case cases[] = {
      {"OpenAsLargeBinaryStreamQZT", "f", {Value::Boolean(true)}},
      {"OpenAsResStreamQZT", "f", {Value::Boolean(true)}},
      {"CreateLargeBinaryStreamQZT", "g", {Text("TEXT"), Text("ttxt")}},
      {"CreateResStreamQZT", "h", {Text("TEXT"), Text("ttxt")}},
  };
  for (const Case &c : cases) {
    Value stream = Call(Item(c.item), c.method, c.args).value;
    ASSERT_FALSE(stream.isNil()) << c.method;
    EXPECT_EQ(host().ClassOf(stream), "LargeBinaryStreamQZT") << c.method;
  }
}

TEST_F(PluginOpening, CreateReplacesWhatIsThere) {
  WriteFile("f", "old contents");
  Value resource = Call(Item("f"), "OpenAsResStreamQZT", {Value::Boolean(true)}).value;
  ASSERT_FALSE(resource.isNil());
  Write(resource, "old resource");
  Close(resource);
  // The resource fork lives in the "._f" sidecar. It must be there now, or its absence after the
  // creation would prove nothing.
  ASSERT_TRUE(Exists("._f"));

  // Type and creator are nil on purpose. They would be stored in a sidecar too, and a new "._f"
  // would hide whether the old one had been removed.
  Value stream = Call(Item("f"), "CreateLargeBinaryStreamQZT", {Value(), Value()}).value;
  ASSERT_FALSE(stream.isNil());
  EXPECT_EQ(Length(stream), 0);
  EXPECT_TRUE(Get(stream, "CanWrite").value.boolean());
  EXPECT_EQ(ReadFile("f"), "");
  EXPECT_FALSE(Exists("._f")) << "the old resource fork went with the old file";

  // An empty folder is replaced in the same way as a file, and a regular file takes over its name.
  std::filesystem::create_directory(PathOf("folder"));
  Value replaced = Create("folder");
  EXPECT_EQ(Length(replaced), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(PathOf("folder")));
}

// A volume root can be neither replaced nor created anew. The failure is reported by nil alone,
// with no exception, and the folder stays.
TEST_F(PluginOpening, CreateOnAVolumeRootGivesNil) {
  CallResult result = Call(host().NewFolderItem("/"), "CreateLargeBinaryStreamQZT", {Text("TEXT"), Text("ttxt")});
  EXPECT_TRUE(result.value.isNil());
  EXPECT_FALSE(result.exception);
  EXPECT_TRUE(std::filesystem::is_directory("/"));
}

// The instance is made last, when the fork is already open, so a failure here has work to undo.
// Opening closes the fork and keeps the user's file; creating also deletes the file it has just
// made.
TEST_F(PluginOpening, NoInstanceLeavesNoForkAndNoNewFile) {
  WriteFile("f", "0123");
  ASSERT_TRUE(host().FailCalls("PluginNewInstance", 0, 1));
  EXPECT_TRUE(Call(Item("f"), "OpenAsLargeBinaryStreamQZT", {Value::Boolean(true)}).value.isNil());
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  EXPECT_EQ(ReadFile("f"), "0123");

  ASSERT_TRUE(host().FailCalls("PluginNewInstance", 0, 1));
  EXPECT_TRUE(Call(Item("new"), "CreateResStreamQZT", {Text("TEXT"), Text("ttxt")}).value.isNil());
  EXPECT_EQ(FMTestOpenForkCount(), 0);
  EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
}

TEST_F(PluginOpening, HostWithoutInstancesOrReferences) {
  WriteFile("f", "0123");
  for (const char *withheld : {"PluginNewInstance", "REALFSRefFromFolderItem"}) {
    SCOPED_TRACE(withheld);
    HostOptions options;
    options.withheld = {withheld};
    // Each round starts a host that lacks one of the two functions the plugin needs. Both opening
    // and creating must then give nil, and "g" must not be left behind.
    StartHost(options);
    EXPECT_TRUE(Call(Item("f"), "OpenAsLargeBinaryStreamQZT", {Value::Boolean(true)}).value.isNil());
    EXPECT_TRUE(Call(Item("g"), "CreateLargeBinaryStreamQZT", {Value(), Value()}).value.isNil());
    EXPECT_EQ(FMTestOpenForkCount(), 0);
    EXPECT_EQ(Listing(), std::vector<std::string>{"f"});
  }
}

TEST_F(PluginOpening, FailuresOnTheWayToAStream) {
  // The two flags follow from the order of steps in a creation. The fork name and the file
  // reference are obtained first, so a failure there leaves the old "f". The old file is then
  // deleted, so a failed FSCreateFileUnicode leaves nothing. If FSOpenFork fails after that, the
  // new file stays, empty.
  struct Case {
    const char *what;
    // A function rather than a fault record, because some rows make a File Manager call fail and
    // others a host call. It is run only when its own row comes up.
    std::function<void()> inject;
    const char *method;
    bool existingRemains;  // "f" is still there afterwards
    bool newFileRemains;   // an empty "new" is on disk afterwards
  };
  const Case cases[] = {
      {"data fork name", [] { FMTestFailCalls("FSGetDataForkName", 0, 1, ioErr); }, "CreateLargeBinaryStreamQZT", true,
       false},
      {"resource fork name", [] { FMTestFailCalls("FSGetResourceForkName", 0, 1, ioErr); }, "CreateResStreamQZT", true,
       false},
      {"folderitem reference", [this] { ASSERT_TRUE(host().FailCalls("REALFSRefFromFolderItem", 0, 1)); },
       "CreateLargeBinaryStreamQZT", true, false},
      {"creation", [] { FMTestFailCalls("FSCreateFileUnicode", 0, 1, dskFulErr); }, "CreateLargeBinaryStreamQZT", false,
       false},
      {"fork of the new file", [] { FMTestFailCalls("FSOpenFork", 0, 1, ioErr); }, "CreateResStreamQZT", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts with nothing but "f" holding "old", since the rows before may have deleted
    // or emptied it.
    for (const std::string &name : Listing()) std::filesystem::remove(PathOf(name));
    WriteFile("f", "old");
    // Creating on "f" replaces it by a file of the same name; the table says
    // whether the old one survives and whether an empty new one is left.
    c.inject();
    CallResult result = Call(Item("f"), c.method, {Text("TEXT"), Text("ttxt")});
    EXPECT_TRUE(result.value.isNil());
    EXPECT_FALSE(result.exception);
    EXPECT_EQ(FMTestOpenForkCount(), 0);
    if (c.existingRemains) {
      EXPECT_EQ(ReadFile("f"), "old");
    } else if (c.newFileRemains) {
      ASSERT_TRUE(Exists("f"));
      EXPECT_EQ(ReadFile("f"), "");
    } else {
      EXPECT_FALSE(Exists("f"));
    }
    // Clears the fault so that it cannot carry over into the next row.
    FMTestResetFaults();
  }
}

TEST_F(PluginOpening, OpenFailuresGiveNil) {
  WriteFile("f", "0123");
  // These are the failures of the creation table without the creation itself. Opening deletes
  // nothing, so "f" is written once for all rows and its contents are checked once after the loop.
  struct Case {
    const char *what;
    std::function<void()> inject;
    const char *method;
  };
  const Case cases[] = {
      {"data fork name", [] { FMTestFailCalls("FSGetDataForkName", 0, 1, ioErr); }, "OpenAsLargeBinaryStreamQZT"},
      {"resource fork name", [] { FMTestFailCalls("FSGetResourceForkName", 0, 1, ioErr); }, "OpenAsResStreamQZT"},
      {"folderitem reference", [this] { ASSERT_TRUE(host().FailCalls("REALFSRefFromFolderItem", 0, 1)); },
       "OpenAsLargeBinaryStreamQZT"},
      {"opening the fork", [] { FMTestFailCalls("FSOpenFork", 0, 1, fnOpnErr); }, "OpenAsResStreamQZT"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.inject();
    CallResult result = Call(Item("f"), c.method, {Value::Boolean(false)});
    EXPECT_TRUE(result.value.isNil());
    EXPECT_FALSE(result.exception);
    // With no stream returned, nobody could close a fork left open, so the count has to be back at
    // zero.
    EXPECT_EQ(FMTestOpenForkCount(), 0);
    FMTestResetFaults();
  }
  EXPECT_EQ(ReadFile("f"), "0123");
}

}  // namespace
}  // namespace lbs_test
