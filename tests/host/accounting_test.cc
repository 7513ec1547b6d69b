// The host's accounting of what is alive: a clean call leaves it as it was,
// and the fixture's deliberate leaks and misuses show up.
#include "support.h"

namespace hostemu::testing {
namespace {

// Holds one FixtureHost per test. GoogleTest builds a new fixture object for each TEST_F, so
// counts and recorded faults start afresh and a deliberate leak in one test cannot shift the
// numbers in the next.
class Accounts : public ::testing::Test {
 protected:
  Host &host() { return *host_; }
  Value Str(const std::string &text) { return host().NewString(text); }
  FixtureHost host_;
};

TEST_F(Accounts, ValuesHeldByTheTestCountAsLive) {
  Accounting empty = host().Live();
  EXPECT_EQ(empty, Accounting{});
  Value s = Str("s");
  Value m = host().NewMemoryBlock(4);
  Value f = host().NewFolderItem("/tmp");
  Value o = host().NewInstance("Counter");
  // Copying a Value adds a reference, not a string, so two Values still count as one live string
  // below.
  Value copy = s;
  Accounting live = host().Live();
  EXPECT_EQ(live.strings, 1);
  EXPECT_EQ(live.memoryBlocks, 1);
  EXPECT_EQ(live.folderItems, 1);
  EXPECT_EQ(live.objects, 1);
  s = Value();
  EXPECT_EQ(host().Live().strings, 1) << "the copy still holds it";
  copy = m = f = o = Value();
  EXPECT_EQ(host().Live(), empty);
}

// Members that take strings, data and objects and give all of them back.
TEST_F(Accounts, CleanCallsLeaveNothingBehind) {
  TempFolder tmp;
  Value c = host().CallShared("Counter", "Make", {Value::Integer(1)}).value;
  Value s = Str("caf\xC3\xA9");
  Value file = host().NewFolderItem(tmp / "x");
  // The argument strings are owned by this table and made before the baseline is taken, so they
  // are in both sides of each comparison.
  struct Case {
    const char *member;
    std::vector<Value> args;
  } cases[] = {
      {"LockedText", {s}},
      {"DataOf", {s, Value::Integer(kREALTextEncodingMacRoman)}},
      {"Terminator", {s}},
      {"Convert", {s, Value::Integer(kREALTextEncodingMacRoman)}},
      {"LenB", {s}},
      {"CString", {s}},
      {"Raise", {Str("NilObjectException"), Str("m"), Value::Integer(1)}},
      {"Make", {Str("label")}},
      {"Log", {}},
  };
  Accounting before = host().Live();
  for (Case &k : cases) {
    {
      // The result needs its own scope: it can hold a value, arguments or an exception object, and
      // these must be given back before the counts are compared. Raise passes the error check
      // because a raised exception is reported apart from error.
      CallResult r = host().CallShared("Counter", k.member, k.args);
      EXPECT_TRUE(r.error.empty()) << r.error;
    }
    EXPECT_EQ(host().Live(), before) << k.member;
  }
  for (const char *member : {"Clone", "Name"}) {
    { CallResult r = member[0] == 'N' ? host().Get(c, member) : host().Call(c, member); }
    EXPECT_EQ(host().Live(), before) << member;
  }
  { CallResult r = host().Call(file, "Suffix", {Str(".x")}); }
  EXPECT_EQ(host().Live(), before);
  EXPECT_TRUE(host().faults().empty());
}

TEST_F(Accounts, ALeakedStringIsCaught) {
  Accounting before = host().Live();
  EXPECT_EQ(host().CallShared("Counter", "LeakString").value.integer(), 4);
  Accounting after = host().Live();
  EXPECT_EQ(after.strings, before.strings + 1);
  // Cancelling the one expected difference lets a single comparison cover the other counters too.
  after.strings = before.strings;
  EXPECT_EQ(after, before) << "nothing else is left";
}

TEST_F(Accounts, AnUnbalancedLockIsCaught) {
  Value s = Str("locked");
  Accounting before = host().Live();
  // The temporary argument list is gone after this statement, so the extra lock counted next can
  // only be one the call left behind.
  host().CallShared("Counter", "LockForever", {s});
  EXPECT_EQ(host().Live().stringLocks, before.stringLocks + 1);
  s = Value();
  EXPECT_EQ(host().Live().strings, before.strings) << "the lock keeps the string alive";
  EXPECT_EQ(host().Live().stringLocks, 1);
}

TEST_F(Accounts, ReleasingABorrowedStringIsAFault) {
  Value s = Str("borrowed");
  host().CallShared("Counter", "UnlockBorrowed", {s});
  // This has to be an ASSERT, since the next line indexes the first fault and would read past an
  // empty list.
  ASSERT_EQ(host().faults().size(), 1u);
  EXPECT_NE(host().faults()[0].find("REALUnlockString"), std::string::npos);
  EXPECT_EQ(host().StringBytes(s), "borrowed") << "the test's string is still whole";
}

TEST_F(Accounts, DisposingAForgedRecordIsAFault) {
  host().CallShared("Counter", "DisposeForged");
  ASSERT_EQ(host().faults().size(), 1u);
  EXPECT_NE(host().faults()[0].find("PluginDisposeStringData"), std::string::npos);
}

TEST_F(Accounts, StringDataRecordsAreCountedUntilDisposed) {
  Value s = Str("abc");
  auto get = reinterpret_cast<PluginGetStringDataProc>(Host::Resolve("PluginGetStringData"));
  auto dispose = reinterpret_cast<PluginDisposeStringDataProc>(Host::Resolve("PluginDisposeStringData"));
  REALstringData data;
  ASSERT_TRUE(get(static_cast<REALstring>(s.handle()), kREALTextEncodingUnknown, &data));
  // A string data record has a counter of its own, which rises when the record is filled and falls
  // on dispose, whatever happens to the string it came from.
  EXPECT_EQ(host().Live().stringData, 1);
  dispose(&data);
  EXPECT_EQ(host().Live().stringData, 0);
}

TEST(Teardown, AHostGoesWithEverythingStillAliveAndLeakedObjectsAreDestroyed) {
  // Declared outside the block so that it still refers to an object when the host is destroyed.
  Value outlives;
  {
    FixtureHost host;
    host->CallShared("Counter", "LeakString");
    host->CallShared("Counter", "LockForever", {host->NewString("x")});
    outlives = host->NewInstance("Leaf");
    // Calling the entry point directly gives a bare reference that no Value owns, so nothing
    // releases it before the host goes. With the Leaf held by outlives, that makes the two objects
    // counted below.
    REALobject leaked = reinterpret_cast<PluginNewInstanceProc>(Host::Resolve("PluginNewInstance"))("Counter");
    EXPECT_NE(leaked, nullptr);
    EXPECT_EQ(host->Live().objects, 2);
  }
  // The value's host is gone: it gives nothing back, and a new host is unaffected.
  outlives = Value();
  Host next;
  EXPECT_EQ(next.Live(), Accounting{});
}

}  // namespace
}  // namespace hostemu::testing
