// The resolver and the entry points, called the way a plugin calls them.
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "file_manager.h"
#include "support.h"

namespace hostemu::testing {
namespace {

// The names the resolver must answer. The first test looks up each of them once, and its expected
// counts build on that, so a name listed twice would upset them.
const char *const kEntryPoints[] = {
    "RegisterPluginVersion",   "REALGetRBVersion",       "PluginRegisterClass",     "PluginRegisterClassExtension",
    "PluginNewInstance",       "REALSetPropValueString", "REALSetPropValueInt",     "RuntimeRaiseException",
    "REALUnlockObject",        "REALBuildString",        "REALSetStringEncoding",   "REALGetStringEncoding",
    "REALLockString",          "REALUnlockString",       "REALConvertString",       "PluginGetStringData",
    "StringGetCString",        "REALLoadGlobalMethod",   "PluginDisposeStringData", "REALYieldToRB",
    "REALFSRefFromFolderItem", "newMemoryBlock",         "memoryBlockGetPtr",       "memoryBlockGetSize",
};

TEST(Resolver, AnswersEveryEntryPointAndNothingElseCountingEachLookup) {
  Host host;
  for (const char *name : kEntryPoints) EXPECT_NE(Host::Resolve(name), nullptr) << name;
  // Matching is exact: a difference in case, an empty name or a trailing space is enough to get
  // null.
  for (const char *name : {"REALLockObject", "registerpluginversion", "", "PluginRegisterClass "}) {
    EXPECT_EQ(Host::Resolve(name), nullptr) << name;
  }
  EXPECT_EQ(Host::Resolve("REALBuildString"), Host::Resolve("REALBuildString"));
  // One lookup from the loop over the table and two from the comparison just above make three.
  EXPECT_EQ(host.lookups("REALBuildString"), 3);
  // A name that resolves to nothing is counted too, so a test can tell that a plugin asked for it.
  EXPECT_EQ(host.lookups("REALLockObject"), 1);
  EXPECT_EQ(host.lookups("StringGetCString"), 1);
  EXPECT_EQ(host.lookups("REALYieldToRB"), 1);
}

TEST(Resolver, WithheldEntryPointsAreNullButStillCounted) {
  HostOptions options;
  // Options are handed to the constructor, so the names have to be in place before the host is
  // built.
  options.withheld = {"PluginGetStringData", "REALYieldToRB"};
  Host host(options);
  EXPECT_EQ(Host::Resolve("PluginGetStringData"), nullptr);
  EXPECT_EQ(Host::Resolve("PluginGetStringData"), nullptr);
  EXPECT_EQ(Host::Resolve("REALYieldToRB"), nullptr);
  EXPECT_NE(Host::Resolve("PluginDisposeStringData"), nullptr);
  EXPECT_EQ(host.lookups("PluginGetStringData"), 2);
  EXPECT_EQ(host.lookups("REALYieldToRB"), 1);
}

TEST(Resolver, TheVersionIsWhatTheOptionsSayOrAbsent) {
  // Zero and a negative version pass through unchanged; neither is treated as "no version". Each
  // pass destroys its host before the next one is built, so the static Resolve answers for one
  // host at a time.
  for (double version : {2013.03, 2011.4, 0.0, -1.0}) {
    Host host(Version(version));
    EXPECT_EQ(Entry<REALGetRBVersionProc>("REALGetRBVersion")(), version);
  }
  {
    Host host(Version(std::nan("")));
    // NaN compares unequal to itself, so equality could not confirm it and isnan is needed.
    EXPECT_TRUE(std::isnan(Entry<REALGetRBVersionProc>("REALGetRBVersion")()));
  }
  // With no version the entry point itself is missing, which differs from one that returns 0. The
  // lookup is still counted.
  Host host(Version(std::nullopt));
  EXPECT_EQ(Host::Resolve("REALGetRBVersion"), nullptr);
  EXPECT_EQ(host.lookups("REALGetRBVersion"), 1);
}

TEST(Resolver, RegisterPluginVersionRecordsTheLastDeclaration) {
  Host host;
  // The value before a plugin has declared anything. Later declarations overwrite it, so 10
  // followed by 12 leaves 12.
  EXPECT_EQ(host.declaredVersion(), -1);
  Entry<RegisterPluginVersionProc>("RegisterPluginVersion")(10);
  Entry<RegisterPluginVersionProc>("RegisterPluginVersion")(12);
  EXPECT_EQ(host.declaredVersion(), 12);
  EXPECT_EQ(host.calls("RegisterPluginVersion"), 2);
}

// Each failable entry point, failing after `skip` good calls for `count` calls.
struct FailCase {
  // Doubles as the gtest name of the case, so it must be unique in the table and made of letters
  // and digits.
  const char *entryPoint;
  // Makes exactly one call of the entry point and gives back what it obtained. The test relies on
  // both: it expects four calls for four runs and no live strings afterwards.
  std::function<bool(Host &)> succeeds;  // one call of the entry point
};

class FaultInjection : public ::testing::TestWithParam<FailCase> {};

TEST_P(FaultInjection, FailsTheChosenCallsOnly) {
  Host host;
  const FailCase &c = GetParam();
  // Skip one, then fail two: of the calls 0 to 3, call 0 succeeds, 1 and 2 fail, and 3 succeeds
  // again.
  ASSERT_TRUE(host.FailCalls(c.entryPoint, 1, 2));
  std::vector<bool> outcomes;
  for (int i = 0; i < 4; ++i) outcomes.push_back(c.succeeds(host));
  EXPECT_EQ(outcomes, (std::vector<bool>{true, false, false, true})) << c.entryPoint;
  // Calls that were made to fail count like the others.
  EXPECT_EQ(host.calls(c.entryPoint), 4);
  EXPECT_EQ(host.Live().strings, 0) << "every string made was released";
}

const FailCase kFailCases[] = {
    FailCase{"PluginNewInstance",
             [](Host &) {
               REALobject o = Entry<PluginNewInstanceProc>("PluginNewInstance")("RuntimeException");
               if (o) Entry<REALUnlockObjectProc>("REALUnlockObject")(o);
               return o != nullptr;
             }},
    FailCase{"newMemoryBlock",
             [](Host &) {
               REALmemoryBlock m = Entry<newMemoryBlockProc>("newMemoryBlock")(8);
               // The Value returned here is a discarded temporary; it takes over the plugin's
               // reference and gives it back as it is destroyed at the end of the statement.
               Value::Adopt(Kind::MemoryBlock, m);
               return m != nullptr;
             }},
    FailCase{"REALBuildString",
             [](Host &) {
               REALstring s = Entry<REALBuildStringProc>("REALBuildString")("ab", 2);
               if (s) Entry<REALUnlockStringProc>("REALUnlockString")(s);
               return s != nullptr;
             }},
    FailCase{"REALConvertString",
             [](Host &host) {
               // The source string belongs to the Value and goes when the lambda returns. The
               // converted string is a separate reference, which has to be unlocked by hand when
               // there is one.
               Value s = host.NewString("ab", kREALTextEncodingASCII);
               REALstring c = Entry<REALConvertStringProc>("REALConvertString")(static_cast<REALstring>(s.handle()),
                                                                                kREALTextEncodingUTF8);
               if (c) Entry<REALUnlockStringProc>("REALUnlockString")(c);
               return c != nullptr;
             }},
    FailCase{"PluginGetStringData",
             [](Host &host) {
               Value s = host.NewString("ab");
               REALstringData data;
               bool ok = Entry<PluginGetStringDataProc>("PluginGetStringData")(static_cast<REALstring>(s.handle()),
                                                                               kREALTextEncodingUTF8, &data);
               // Disposal is paired with success: after a failed call there is no data to give
               // back.
               if (ok) Entry<PluginDisposeStringDataProc>("PluginDisposeStringData")(&data);
               return ok;
             }},
    FailCase{"memoryBlockGetPtr",
             [](Host &host) {
               Value m = host.NewMemoryBlock(4);
               return Entry<memoryBlockGetPtrProc>("memoryBlockGetPtr")(static_cast<REALmemoryBlock>(m.handle())) !=
                      nullptr;
             }},
    FailCase{"REALFSRefFromFolderItem",
             [](Host &host) {
               // The root exists on the machine running the test, so with no name requested the
               // call can fail only through the injected fault.
               Value f = host.NewFolderItem("/");
               FSRef ref;
               return Entry<REALFSRefFromFolderItemProc>("REALFSRefFromFolderItem")(
                          static_cast<REALfolderItem>(f.handle()), &ref, nullptr) != 0;
             }},
};

INSTANTIATE_TEST_SUITE_P(EntryPoints, FaultInjection, ::testing::ValuesIn(kFailCases),
                         [](const ::testing::TestParamInfo<FailCase> &p) { return std::string(p.param.entryPoint); });

TEST(FaultInjectionControls, ListEveryFailableEntryPointAndRefuseTheRest) {
  Host host;
  std::set<std::string> listed;
  // FailableCall returns null past its last entry, which ends the loop.
  for (size_t i = 0; const char *name = Host::FailableCall(i); ++i) listed.insert(name);
  std::set<std::string> failable;
  for (const FailCase &c : kFailCases) failable.insert(c.entryPoint);
  // Holds the fault table and the host's own list together: a failable entry point without a row
  // above, or a row the host does not list, breaks the equality.
  EXPECT_EQ(listed, failable);
  EXPECT_FALSE(host.FailCalls("REALUnlockString", 0, 1)) << "it cannot fail";
  // Refused in turn: a misspelt name, a negative skip and a count of zero. The last two name a
  // valid entry point, so the call below checks that neither left a fault armed.
  EXPECT_FALSE(host.FailCalls("REALBuildStrin", 0, 1));
  EXPECT_FALSE(host.FailCalls("REALBuildString", -1, 1));
  EXPECT_FALSE(host.FailCalls("REALBuildString", 0, 0));
  auto build = Entry<REALBuildStringProc>("REALBuildString");
  REALstring s = build("a", 1);
  EXPECT_NE(s, nullptr) << "a refused fault sets nothing";
  if (s) Entry<REALUnlockStringProc>("REALUnlockString")(s);
}

TEST(MemoryBlocks, HoldZeroFilledBytesOfTheirSize) {
  Host host;
  auto make = Entry<newMemoryBlockProc>("newMemoryBlock");
  auto ptr = Entry<memoryBlockGetPtrProc>("memoryBlockGetPtr");
  auto size = Entry<memoryBlockGetSizeProc>("memoryBlockGetSize");
  // Adopt takes over the reference that make returned, so the block needs no unlock in this test.
  Value m = Value::Adopt(Kind::MemoryBlock, make(100));
  ASSERT_FALSE(m.isNil());
  auto *bytes = static_cast<uint8_t *>(ptr(static_cast<REALmemoryBlock>(m.handle())));
  EXPECT_EQ(bytes, host.MemoryBlockBytes(m));
  EXPECT_EQ(size(static_cast<REALmemoryBlock>(m.handle())), 100);
  EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
  // Size zero gives a real, empty block, whereas a negative size gives nil. Code that takes nil
  // for failure depends on that difference.
  Value empty = Value::Adopt(Kind::MemoryBlock, make(0));
  EXPECT_FALSE(empty.isNil());
  EXPECT_EQ(host.MemoryBlockSize(empty), 0);
  EXPECT_EQ(make(-1), nullptr);
  EXPECT_EQ(ptr(nullptr), nullptr);
  EXPECT_EQ(size(nullptr), 0);
  // The blocks of 100 and 0 bytes; the refused size of -1 left nothing behind.
  EXPECT_EQ(host.Live().memoryBlocks, 2);
}

// MemoryBlock and FolderItem are classes of the language: a plugin gives
// back the reference it was handed for one with "REALUnlockObject".
TEST(MemoryBlocks, AndFolderItemsAreReleasedAsObjects) {
  Host host;
  auto unlock = Entry<REALUnlockObjectProc>("REALUnlockObject");
  // The reference returned by the entry point is the only one to this block, so a single unlock
  // frees it.
  unlock(reinterpret_cast<REALobject>(Entry<newMemoryBlockProc>("newMemoryBlock")(8)));
  EXPECT_EQ(host.Live().memoryBlocks, 0);
  Value kept = host.NewMemoryBlock(4);
  Value folder = host.NewFolderItem("/tmp");
  // These references belong to the Values, not to the plugin. Each unlock is recorded as a fault
  // and releases nothing, which is why kept still reports its 4 bytes below.
  unlock(static_cast<REALobject>(kept.handle()));
  unlock(static_cast<REALobject>(folder.handle()));
  EXPECT_EQ(host.faults().size(), 2u) << "references held by the test are not the plugin's to release";
  EXPECT_EQ(host.MemoryBlockSize(kept), 4);
}

TEST(MemoryBlocks, AHandleOfAnotherKindIsAFault) {
  Host host;
  Value s = host.NewString("x");
  EXPECT_EQ(Entry<memoryBlockGetPtrProc>("memoryBlockGetPtr")(static_cast<REALmemoryBlock>(s.handle())), nullptr);
  ASSERT_EQ(host.faults().size(), 1u);
  // The fault text names the entry point that was misused, so a failing plugin test shows where to
  // look.
  EXPECT_NE(host.faults()[0].find("memoryBlockGetPtr"), std::string::npos);
}

// A plugin that hands over a handle of the wrong kind gets the empty result
// and a fault, and nothing it did not own is freed.
TEST(Handles, OfTheWrongKindAreFaultsWithEmptyResults) {
  Host host;
  Value s = host.NewString("text");
  Value m = host.NewMemoryBlock(4);
  // The handles are crossed on purpose: a string passed off as an object, and a memory block as a
  // string.
  auto *asObject = static_cast<REALobject>(s.handle());
  auto *asString = static_cast<REALstring>(m.handle());
  Entry<REALUnlockObjectProc>("REALUnlockObject")(asObject);
  Entry<RuntimeRaiseExceptionProc>("RuntimeRaiseException")(asObject);
  Entry<REALSetPropValueIntProc>("REALSetPropValueInt")(asObject, "ErrorNumber", 1);
  Entry<REALLockStringProc>("REALLockString")(asString);
  Entry<REALUnlockStringProc>("REALUnlockString")(asString);
  EXPECT_EQ(Entry<REALGetStringEncodingProc>("REALGetStringEncoding")(asString), 0u);
  // STREQ tells an empty string from a null pointer, so this requires a readable "" even for a bad
  // handle.
  EXPECT_STREQ(Entry<StringGetCStringProc>("StringGetCString")(asString), "");
  EXPECT_EQ(Entry<REALConvertStringProc>("REALConvertString")(asString, kREALTextEncodingUTF8), nullptr);
  EXPECT_EQ(Entry<memoryBlockGetSizeProc>("memoryBlockGetSize")(static_cast<REALmemoryBlock>(s.handle())), 0);
  // One fault for each of the nine calls above, including those that return nothing and so have no
  // other way to show the mistake.
  EXPECT_EQ(host.faults().size(), 9u);
  // Both values outlive the attempts to unlock them, and the mistaken lock is not added to the
  // lock count.
  EXPECT_EQ(host.StringBytes(s), "text");
  EXPECT_EQ(host.MemoryBlockSize(m), 4);
  EXPECT_EQ(host.Live().stringLocks, 0);
}

TEST(Handles, NilIsQuietlyNothing) {
  Host host;
  Entry<REALUnlockObjectProc>("REALUnlockObject")(nullptr);
  Entry<RuntimeRaiseExceptionProc>("RuntimeRaiseException")(nullptr);
  Entry<REALLockStringProc>("REALLockString")(nullptr);
  Entry<REALUnlockStringProc>("REALUnlockString")(nullptr);
  Entry<REALSetStringEncodingProc>("REALSetStringEncoding")(nullptr, 0);
  Entry<REALSetPropValueStringProc>("REALSetPropValueString")(nullptr, "Message", nullptr);
  // Checked before the two calls below, so the promise of no faults covers null handles and not
  // unknown or null class names.
  EXPECT_TRUE(host.faults().empty());
  EXPECT_EQ(Entry<PluginNewInstanceProc>("PluginNewInstance")("NoSuchClass"), nullptr);
  EXPECT_EQ(Entry<PluginNewInstanceProc>("PluginNewInstance")(nullptr), nullptr);
}

TEST(Properties, SetByThePluginFollowTheLanguagesRules) {
  Host host;
  // The class is found whatever the case of the name, and ClassOf then reports the declared
  // spelling.
  Value e = Value::Adopt(Kind::Object, Entry<PluginNewInstanceProc>("PluginNewInstance")("nilobjectexception"));
  ASSERT_EQ(host.ClassOf(e), "NilObjectException");
  auto *o = static_cast<REALobject>(e.handle());
  Value text = host.NewString("why", kREALTextEncodingASCII);
  Entry<REALSetPropValueStringProc>("REALSetPropValueString")(o, "message", static_cast<REALstring>(text.handle()));
  Entry<REALSetPropValueIntProc>("REALSetPropValueInt")(o, "ERRORNUMBER", -3);
  EXPECT_EQ(host.StringBytes(host.Get(e, "Message").value), "why");
  EXPECT_EQ(host.Get(e, "ErrorNumber").value.integer(), -3);
  EXPECT_TRUE(host.diagnostics().empty());
  // Message holds a string, so setting an integer is a type mismatch, and Missing is no property
  // of the class. Both end up in diagnostics, in call order, and not among the faults.
  Entry<REALSetPropValueIntProc>("REALSetPropValueInt")(o, "Message", 1);
  Entry<REALSetPropValueIntProc>("REALSetPropValueInt")(o, "Missing", 1);
  ASSERT_EQ(host.diagnostics().size(), 2u);
  EXPECT_NE(host.diagnostics()[0].find("Type mismatch"), std::string::npos) << host.diagnostics()[0];
  EXPECT_NE(host.diagnostics()[1].find("does not exist"), std::string::npos) << host.diagnostics()[1];
  // Drops the test's own reference. The string stays alive through the one the exception took when
  // its property was set.
  text = Value();
  EXPECT_EQ(host.Live().strings, 1) << "the exception holds its message";
  // Releasing the exception releases its message as well, so all the counts return to zero.
  e = Value();
  EXPECT_EQ(host.Live(), Accounting{});
}

// Compares two routes to a file reference: Ref goes through the host's entry point, PathRef asks
// the system directly. Tests set the outcomes side by side as raw bytes.
class FolderItems : public ::testing::Test {
 protected:
  // The reference and name the host gives for a path, if it gives one.
  bool Ref(const std::string &path, FSRef *ref, HFSUniStr255 *name) {
    // The item has to stay alive until the entry point returns; as a local it is released after
    // that. A null name is passed on as it is and selects the other meaning of the call.
    Value item = host_.NewFolderItem(path);
    return Entry<REALFSRefFromFolderItemProc>("REALFSRefFromFolderItem")(static_cast<REALfolderItem>(item.handle()),
                                                                         ref, name);
  }
  static FSRef PathRef(const std::string &path) {
    FSRef ref;
    // A gtest ASSERT cannot be used in a function that returns a value, so a bad path is reported
    // here and the test goes on.
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr) << path;
    return ref;
  }
  // Declared before the host so that it is destroyed after it: the folder is still there while the
  // host shuts down.
  TempFolder tmp_;
  Host host_;
};

TEST_F(FolderItems, WithoutANameTheItemMustExist) {
  // The temporary stream is closed at the end of the statement, so the file exists before its
  // reference is asked for.
  std::ofstream(tmp_ / "file") << "x";
  FSRef ref;
  ASSERT_TRUE(Ref(tmp_ / "file", &ref, nullptr));
  FSRef expected = PathRef(tmp_ / "file");
  // FSRef is an opaque block of bytes with no comparison of its own, hence memcmp over its full
  // size.
  EXPECT_EQ(std::memcmp(&ref, &expected, sizeof ref), 0);
  EXPECT_TRUE(Ref(tmp_.path().string() + "/", &ref, nullptr)) << "a folder, written with a trailing slash";
  EXPECT_FALSE(Ref(tmp_ / "absent", &ref, nullptr));
  EXPECT_FALSE(Entry<REALFSRefFromFolderItemProc>("REALFSRefFromFolderItem")(nullptr, &ref, nullptr));
}

TEST_F(FolderItems, WithANameTheParentAndTheLeafNameComeBack) {
  FSRef ref;
  HFSUniStr255 name;
  // When a name is requested, the reference is the parent's and the name receives the last part of
  // the path. That lets a plugin create an item that is not there yet.
  ASSERT_TRUE(Ref(tmp_ / "caf\xC3\xA9 new", &ref, &name)) << "the item need not exist";
  FSRef parent = PathRef(tmp_.path());
  EXPECT_EQ(std::memcmp(&ref, &parent, sizeof ref), 0);
  // The name is counted, not terminated, so its length has to be given. The units are UTF-16: the
  // two UTF-8 bytes C3 A9 become one unit, and the nine bytes of the leaf become eight units.
  std::u16string leaf(reinterpret_cast<const char16_t *>(name.unicode), name.length);
  EXPECT_EQ(leaf, u"caf\u00e9 new");
  EXPECT_FALSE(Ref(tmp_ / "absent/child", &ref, &name)) << "the parent must exist";
  // The longest name that fits. At 255 units it comes back whole; at 256 the call fails and does
  // not shorten it.
  EXPECT_TRUE(Ref(tmp_ / std::string(255, 'n'), &ref, &name));
  EXPECT_EQ(name.length, 255);
  EXPECT_FALSE(Ref(tmp_ / std::string(256, 'n'), &ref, &name)) << "a name beyond 255 units";
  EXPECT_FALSE(Ref("/", &ref, &name)) << "the root has no parent";
}

TEST(Yield, CountsAndRunsTheHook) {
  Host host;
  auto yield = Entry<REALYieldToRBProc>("REALYieldToRB");
  // Yielding without a hook is allowed and still counts, which is why the host ends at three
  // yields while the hook has run twice.
  yield();
  int hooked = 0;
  host.SetYieldHook([&] { ++hooked; });
  yield();
  yield();
  EXPECT_EQ(host.yields(), 3);
  EXPECT_EQ(hooked, 2);
}

}  // namespace
}  // namespace hostemu::testing
