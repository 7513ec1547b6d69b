// Calls by declaration into the fixture, in both record layouts: every type,
// overloads and defaults, ByRef outputs, properties, construction order,
// exceptions, extensions, and the errors a host program can make.
#include <cstring>

#include "support.h"

namespace hostemu::testing {
namespace {

// Runs every test body once for each plugin version listed at the instantiation, so both record
// layouts must give the same results. The helpers shorten calls through host(), and each test has
// a host of its own, which lets it compare live counts with fixed numbers.
class Calls : public ::testing::TestWithParam<double> {
 protected:
  Calls() : host_(Version(GetParam())) {}
  Host &host() { return *host_; }
  Value Counter(int32_t start) { return host().CallShared("Counter", "Make", {Value::Integer(start)}).value; }
  Value Str(const std::string &text) { return host().NewString(text); }
  std::string Text(const CallResult &r) { return host().StringBytes(r.value); }
  // Reading the log also empties it, as the construction test relies on: a second read shows only
  // what was added since the first.
  std::string Log() { return Text(host().CallShared("Counter", "Log")); }

  FixtureHost host_;
};

TEST_P(Calls, ScalarParametersAndResults) {
  Value c = Counter(10);
  CallResult r = host().Call(c, "Add", {Value::Integer(-3)});
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value.kind(), Kind::Integer);
  EXPECT_EQ(r.value.integer(), 7);
  // Both operands need more than 32 bits while the sum, 0x23456789, does not, so cutting either
  // one short on the way in is not hidden by a large result.
  r = host().Call(c, "Sum64", {Value::Int64(0x123456789LL), Value::Int64(-0x100000000LL)});
  EXPECT_EQ(r.value.kind(), Kind::Int64);
  EXPECT_EQ(r.value.int64(), 0x23456789LL);
  for (bool b : {true, false}) {
    // Written in lower case on purpose: the method is declared Negate, and members are found
    // whatever their case.
    r = host().Call(c, "negate", {Value::Boolean(b)});
    EXPECT_EQ(r.value.kind(), Kind::Boolean);
    EXPECT_EQ(r.value.boolean(), !b);
  }
}

TEST_P(Calls, StringMemoryBlockFolderItemAndObjectParametersAndResults) {
  Value c = Counter(3);
  CallResult joined = host().Call(c, "Join", {Str("a"), Str("b"), Str("c")});
  EXPECT_EQ(joined.value.kind(), Kind::String);
  EXPECT_EQ(Text(joined), "abc");
  EXPECT_EQ(host().StringEncoding(joined.value), kREALTextEncodingUTF8);

  CallResult block = host().Call(c, "Fill", {Value::Integer(5), Value::Integer(7)});
  ASSERT_EQ(block.value.kind(), Kind::MemoryBlock);
  EXPECT_EQ(host().MemoryBlockSize(block.value), 5);
  EXPECT_EQ(std::vector<uint8_t>(host().MemoryBlockBytes(block.value), host().MemoryBlockBytes(block.value) + 5),
            std::vector<uint8_t>(5, 7));
  EXPECT_EQ(host().Call(c, "SizeOf", {block.value}).value.integer(), 5);
  // Nil is a valid MemoryBlock argument and reaches the plugin function, which answers -1 rather
  // than raising an exception.
  EXPECT_EQ(host().Call(c, "SizeOf", {Value()}).value.integer(), -1);

  TempFolder tmp;
  EXPECT_EQ(Text(host().Call(c, "Leaf", {host().NewFolderItem(tmp / "name.txt")})), "name.txt");
  // Nil goes in and nil comes out with neither an error nor an exception, so an empty result must
  // not be taken for a failed call.
  CallResult noLeaf = host().Call(c, "Leaf", {Value()});
  EXPECT_TRUE(noLeaf.ok());
  EXPECT_TRUE(noLeaf.value.isNil());

  CallResult clone = host().Call(c, "Clone");
  ASSERT_EQ(clone.value.kind(), Kind::Object);
  EXPECT_EQ(host().ClassOf(clone.value), "Counter");
  // The clone must be another object and not a second reference to the first, while the count of 3
  // is carried over to it.
  EXPECT_NE(clone.value.handle(), c.handle());
  EXPECT_EQ(host().Get(clone.value, "Count").value.integer(), 3);
  EXPECT_TRUE(host().Call(c, "Same", {c}).value.boolean());
  EXPECT_FALSE(host().Call(c, "Same", {clone.value}).value.boolean());
  EXPECT_FALSE(host().Call(c, "Same", {Value()}).value.boolean());
}

TEST_P(Calls, OverloadsAreChosenByArgumentTypes) {
  Value c = Counter(0);
  // Checking the kind matters more than the number: the Int64 overload could take this Integer by
  // widening, and only the result type tells which one ran.
  EXPECT_EQ(host().Call(c, "Add", {Value::Integer(2)}).value.kind(), Kind::Integer) << "the exact match wins";
  EXPECT_EQ(host().Call(c, "Add", {Value::Int64(1LL << 40)}).value.int64(), 1LL << 40);
  // The count was left at 2 by the first Add, so this gives 2 + 3 + 4 = 9. The Int64 call in
  // between went to Big and did not touch Count.
  EXPECT_EQ(host().Call(c, "Add", {Value::Integer(3), Value::Integer(4)}).value.integer(), 9);
  EXPECT_EQ(host().Get(c, "Count").value.integer(), 9);
  EXPECT_EQ(host().Get(c, "Big").value.int64(), 1LL << 40);

  Value labelled = host().CallShared("Counter", "Make", {Str("tag")}).value;
  EXPECT_EQ(host().StringBytes(host().Get(labelled, "Label").value), "tag");
  EXPECT_EQ(host().Get(Counter(4), "Count").value.integer(), 4);
  // An Integer widens to Int64 where no Integer overload exists.
  EXPECT_EQ(host().Call(c, "Sum64", {Value::Integer(-1), Value::Int64(1)}).value.int64(), 0);
}

TEST_P(Calls, DefaultsFillMissingArguments) {
  Value c = Counter(0);
  // The two missing arguments are filled from the declaration, giving "a" + "-" + "!". In the next
  // call only the last default is used.
  EXPECT_EQ(Text(host().Call(c, "Join", {Str("a")})), "a-!");
  EXPECT_EQ(Text(host().Call(c, "Join", {Str("a"), Str("b")})), "ab!");
  CallResult r = host().Call(c, "Fill", {Value::Integer(2)});
  ASSERT_EQ(host().MemoryBlockSize(r.value), 2);
  EXPECT_EQ(host().MemoryBlockBytes(r.value)[1], 0x2A);
  // The returned arguments include the defaults that were filled in, so one argument passed comes
  // back as two.
  EXPECT_EQ(r.args.size(), 2u);
  EXPECT_EQ(r.args[1].integer(), 0x2A);
}

TEST_P(Calls, ByRefArgumentsComeBackUpdated) {
  Value c = Counter(0);
  // The arguments are temporaries, so the new values can be read only from r.args: 1 becomes 2, 1
  // << 33 becomes 1 << 34, and false becomes true.
  CallResult r = host().Call(c, "Bump", {Value::Integer(1), Value::Int64(1LL << 33), Value::Boolean(false)});
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.args.size(), 3u);
  EXPECT_EQ(r.args[0].integer(), 2);
  EXPECT_EQ(r.args[1].int64(), 1LL << 34);
  EXPECT_TRUE(r.args[2].boolean());
  // A ByRef parameter takes a variable of its own type: no widening.
  EXPECT_FALSE(host().Call(c, "Bump", {Value::Integer(1), Value::Integer(1), Value::Boolean(false)}).error.empty());

  Accounting before = host().Live();
  {
    Value name = Str("old");
    CallResult renamed = host().Call(c, "Rename", {name});
    EXPECT_EQ(host().StringBytes(renamed.args[0]), "renamed:old");
    // Call updates its own copy of the arguments. The caller's Value keeps the old string, and the
    // new one is found in the result.
    EXPECT_EQ(host().StringBytes(name), "old");
  }
  // Both names are out of scope here, so equal counts show that replacing a ByRef string released
  // the old reference and left no extra one on the new string.
  EXPECT_EQ(host().Live(), before);
}

TEST_P(Calls, PropertiesWithStandardAccessorsAndFunctions) {
  Value c = Counter(0);
  // Points at the part of the object that belongs to Counter, so the test can look at the bytes a
  // setter writes without going through a getter.
  auto *data = static_cast<uint8_t *>(host().InstanceData(c, "Counter"));
  ASSERT_TRUE(host().Set(c, "count", Value::Integer(21)).ok());
  int32_t count;
  // Count lies at the start of that data. Copying the bytes out avoids reading a byte buffer
  // through an int pointer.
  std::memcpy(&count, data, sizeof count);
  EXPECT_EQ(count, 21) << "the standard setter writes the instance data at the parameter offset";
  EXPECT_EQ(host().Get(c, "Twice").value.integer(), 42);
  // Twice has no value of its own here: reading it doubles Count, 21 to 42, and setting it to 10
  // stores 5 in Count.
  ASSERT_TRUE(host().Set(c, "Twice", Value::Integer(10)).ok());
  EXPECT_EQ(host().Get(c, "Count").value.integer(), 5);

  // The negative value also checks the sign: widening -2 without extending the sign would give
  // 4294967294.
  ASSERT_TRUE(host().Set(c, "Big", Value::Integer(-2)).ok()) << "an Integer widens";
  EXPECT_EQ(host().Get(c, "Big").value.int64(), -2);
  ASSERT_TRUE(host().Set(c, "Big", Value::Int64(5LL << 32)).ok());
  // Scaled is worked out from Big, here 3 * (5 << 32) = 15 << 32.
  EXPECT_EQ(host().Get(c, "Scaled").value.int64(), 15LL << 32) << "the getter receives its parameter word";
  ASSERT_TRUE(host().Set(c, "Flag", Value::Boolean(true)).ok());
  EXPECT_TRUE(host().Get(c, "Flag").value.boolean());
  EXPECT_EQ(host().StringBytes(host().Get(c, "Name").value), "Counter");

  Accounting before = host().Live();
  ASSERT_TRUE(host().Set(c, "Label", Str("kept")).ok());
  // The temporary string has already gone at the end of the previous statement, so the one extra
  // string is the reference kept by the object. Setting the label to nil releases it and brings
  // the counts back to the baseline.
  EXPECT_EQ(host().Live().strings, before.strings + 1) << "the object holds its label";
  EXPECT_EQ(host().StringBytes(host().Get(c, "Label").value), "kept");
  ASSERT_TRUE(host().Set(c, "Label", Value()).ok());
  EXPECT_EQ(host().Live(), before);
  EXPECT_TRUE(host().Get(c, "Label").value.isNil());
}

TEST_P(Calls, PropertyErrorsAreReportedAsTheHostWould) {
  Value c = Counter(0);
  struct Case {
    const char *property;
    Value value;
    const char *mentions;
  } cases[] = {
      {"Scaled", Value::Int64(1), "read-only"},
      {"Name", Str("x"), "read-only"},
      {"Count", Str("x"), "Type mismatch"},
      {"Flag", Value::Integer(1), "Type mismatch"},
      {"Missing", Value::Integer(1), "does not exist"},
  };
  for (const Case &k : cases) {
    CallResult r = host().Set(c, k.property, k.value);
    EXPECT_NE(r.error.find(k.mentions), std::string::npos) << k.property << ": " << r.error;
  }
  EXPECT_NE(host().Get(c, "Missing").error.find("does not exist"), std::string::npos);
  EXPECT_NE(host().Get(Str("s"), "Length").error, "");
  // Still zero, so the refused assignment of a string to Count wrote nothing before it failed.
  EXPECT_EQ(host().Get(c, "Count").value.integer(), 0);
  // An Int64 narrows to an Integer property, as in the language.
  ASSERT_TRUE(host().Set(c, "Count", Value::Int64((5LL << 32) + 7)).ok());
  // Narrowing keeps the low 32 bits: the 5 << 32 part is dropped and 7 is left.
  EXPECT_EQ(host().Get(c, "Count").value.integer(), 7);
}

TEST_P(Calls, MemberErrorsAreReportedAsTheHostWould) {
  Value c = Counter(0);
  // The calls run while this array is being built; the loop afterwards only looks at the stored
  // results.
  struct Case {
    CallResult result;
    const char *mentions;
  } cases[] = {
      {host().Call(c, "Nothing"), "does not exist"},
      {host().Call(c, "Add", {Str("x")}), "not compatible"},
      {host().Call(c, "Add", {Value::Integer(1), Value::Integer(2), Value::Integer(3)}), "not compatible"},
      {host().Call(c, "Negate"), "declared Negate(b as Boolean)"},
      {host().Call(c, "Same", {host().NewInstance("Base")}), "not compatible"},
      {host().CallShared("Counter", "Nothing"), "does not exist"},
      {host().CallShared("Nobody", "Make"), "no class"},
      {host().Call(Value::Integer(1), "Add"), "Integer"},
  };
  for (const Case &k : cases) {
    EXPECT_NE(k.result.error.find(k.mentions), std::string::npos) << k.result.error;
    // Mistakes in the call itself are reported through error alone. An exception is reserved for
    // what happens at run time, such as a nil receiver.
    EXPECT_FALSE(k.result.exception);
  }
}

TEST_P(Calls, ConstructorsRunSuperclassFirstAndDestructorsSubclassFirst) {
  // Empties the log first, so that the next read holds only what creating the Leaf adds.
  Log();
  Value leaf = host().NewInstance("Leaf");
  EXPECT_EQ(Log(), "+Base+Derived+Leaf");
  EXPECT_EQ(host().Get(leaf, "Extra").value.integer(), 2) << "Derived's constructor saw Base's data";
  EXPECT_EQ(host().Get(leaf, "Tag").value.integer(), 1);
  auto *base = static_cast<uint8_t *>(host().InstanceData(leaf, "Base"));
  auto *derived = static_cast<uint8_t *>(host().InstanceData(leaf, "Derived"));
  // Each class in the chain has its own stretch of data inside the one object, and the offset
  // recorded for the class is measured from the object's handle.
  EXPECT_EQ(base - static_cast<uint8_t *>(leaf.handle()), host().FindClass("Base")->dataOffset);
  EXPECT_EQ(derived - static_cast<uint8_t *>(leaf.handle()), host().FindClass("Derived")->dataOffset);
  // Counter is not among the ancestors of Leaf, so there is no data of that class to point to and
  // the answer is null.
  EXPECT_EQ(host().InstanceData(leaf, "Counter"), nullptr);
  {
    // A second reference keeps the object alive when the first is dropped, so no destructor may
    // run until the end of this block.
    Value copy = leaf;
    leaf = Value();
    EXPECT_EQ(Log(), "") << "a reference is left";
  }
  EXPECT_EQ(Log(), "-Leaf-Derived-Base");
  EXPECT_EQ(host().Live().objects, 0);
}

TEST_P(Calls, SubclassMembersHideAndArgumentsMayBeSubclasses) {
  EXPECT_EQ(Text(host().Call(host().NewInstance("Base"), "Who")), "Base");
  EXPECT_EQ(Text(host().Call(host().NewInstance("Derived"), "Who")), "Derived");
  // The lookup goes up the superclass chain and stops at the nearest match, so a Leaf answers with
  // the method of Derived and not that of Base.
  EXPECT_EQ(Text(host().Call(host().NewInstance("Leaf"), "who")), "Derived");
  Value base = host().NewInstance("Base");
  EXPECT_EQ(host().Call(base, "Touch", {host().NewInstance("Leaf")}).value.integer(), 1);
  EXPECT_EQ(host().Call(base, "Touch", {Value()}).value.integer(), -1);
  EXPECT_TRUE(host().IsA(host().NewInstance("Leaf"), "base"));
  EXPECT_FALSE(host().IsA(base, "Leaf"));
}

TEST_P(Calls, AResultOfTheDeclaredClassItsSubOrSuperclassIsAccepted) {
  CallResult r = host().CallShared("Derived", "MakeBase");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(host().ClassOf(r.value), "Base");
  CallResult wrong = host().CallShared("Leaf", "MakeWrong");
  // Counter is unrelated to the declared class, so the host reports an error and hands back nil in
  // place of the object.
  EXPECT_NE(wrong.error.find("Counter where Derived was declared"), std::string::npos) << wrong.error;
  EXPECT_TRUE(wrong.value.isNil());
  // The one object left is the Base still held by r, so the Counter that was refused must have
  // been released.
  EXPECT_EQ(host().Live().objects, 1) << "the refused result was released";
}

TEST_P(Calls, ExceptionsAreReportedAfterThePluginFunctionReturns) {
  Accounting before = host().Live();
  {
    CallResult r = host().CallShared("Counter", "Raise",
                                     {Str("NilObjectException"), Str("file parameter is nil"), Value::Integer(0)});
    EXPECT_TRUE(r.error.empty());
    // ok() is false although error is empty: a raised exception also makes a call count as not ok,
    // so callers need to look at both fields to know what went wrong.
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.value.integer(), 5) << "the function's own result comes back too";
    ASSERT_TRUE(r.exception);
    EXPECT_EQ(r.exception->className, "NilObjectException");
    EXPECT_EQ(r.exception->message, "file parameter is nil");
    EXPECT_EQ(r.exception->messageEncoding, kREALTextEncodingASCII);
    EXPECT_EQ(r.exception->errorNumber, 0);
    EXPECT_TRUE(host().IsA(r.exception->object, "RuntimeException"));
    EXPECT_EQ(host().StringBytes(host().Get(r.exception->object, "Message").value), "file parameter is nil");

    // An exception class the host does not know falls back to RuntimeException, and a nil message
    // is reported as no message at all, not as an empty one.
    CallResult unknown = host().CallShared("Counter", "Raise", {Str("NoSuchException"), Value(), Value::Integer(-7)});
    ASSERT_TRUE(unknown.exception);
    EXPECT_EQ(unknown.exception->className, "RuntimeException");
    EXPECT_FALSE(unknown.exception->message);
    EXPECT_EQ(unknown.exception->errorNumber, -7);
  }
  // The exception objects and their message strings are held by the results, so the counts can
  // match only after the block has ended.
  EXPECT_EQ(host().Live(), before);
  EXPECT_FALSE(host().Call(Counter(1), "Add", {Value::Integer(1)}).exception) << "nothing is left pending";
}

TEST_P(Calls, MembersOfNilRaiseNilObjectException) {
  // Call, Get and Set are checked together: on nil, each reports an exception and leaves error
  // empty.
  for (const CallResult &r : {host().Call(Value(), "Add", {Value::Integer(1)}), host().Get(Value(), "Count"),
                              host().Set(Value(), "Count", Value::Integer(1))}) {
    ASSERT_TRUE(r.exception);
    EXPECT_EQ(r.exception->className, "NilObjectException");
    EXPECT_TRUE(r.error.empty());
  }
}

TEST_P(Calls, ExtensionMethodsReceiveTheirReceiverFirst) {
  TempFolder tmp;
  Value file = host().NewFolderItem(tmp / "item");
  EXPECT_EQ(Text(host().Call(file, "LeafQZT")), "item");
  EXPECT_EQ(Text(host().Call(file, "Suffix", {Str(".bak")})), "item.bak");
  // Nil carries no type to find an extension by, so the class is named here. Unlike an ordinary
  // member, the extension is still called with a nil receiver, and it answers "nil" itself.
  EXPECT_EQ(Text(host().CallExtension("FolderItem", Value(), "LeafQZT")), "nil");
  EXPECT_EQ(host().Call(Counter(5), "Triple").value.integer(), 15) << "an extension of a plugin class";
  // Naming the class does not skip the receiver check: a Counter passed as a FolderItem is refused
  // with an error.
  EXPECT_NE(host().CallExtension("FolderItem", Counter(1), "LeafQZT").error, "");
  EXPECT_NE(host().Call(file, "Triple").error.find("does not exist"), std::string::npos);
}

TEST_P(Calls, TheYieldHookMayCallBackIntoThePlugin) {
  Value c = Counter(0);
  // The hook borrows c by reference, so no yield may run once this test body has ended. Three
  // yields each add 1 from inside the outer call, which accounts for the final count of 3.
  host().SetYieldHook([&] {
    CallResult inner = host().Call(c, "Add", {Value::Integer(1)});
    EXPECT_TRUE(inner.ok()) << inner.error;
  });
  CallResult r = host().CallShared("Counter", "Yield", {Value::Integer(3)});
  EXPECT_EQ(r.value.integer(), 3);
  EXPECT_EQ(host().yields(), 3);
  EXPECT_EQ(host().Get(c, "Count").value.integer(), 3);
}

TEST_P(Calls, AnExceptionRaisedInsideAYieldStaysWithTheInnerCall) {
  std::optional<ExceptionInfo> inner;
  host().SetYieldHook([&] {
    // Copied out to a variable of the test, because the result of the inner call is gone when the
    // hook returns.
    inner = host().CallShared("Counter", "Raise", {Str("OutOfMemoryException"), Str("inner")}).exception;
  });
  CallResult outer = host().CallShared("Counter", "Yield", {Value::Integer(1)});
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->className, "OutOfMemoryException");
  EXPECT_FALSE(outer.exception);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Calls, ::testing::Values(2013.03, 2011.4),
                         [](const ::testing::TestParamInfo<double> &p) {
                           // Test names may not contain a dot, so the version number is turned
                           // into a word: 2013.03 gives Interface12 and 2011.4 gives Interface9.
                           return p.param >= 2012.0 ? "Interface12" : "Interface9";
                         });

// Returns a number different from TakeFolder, so the result of a call shows which overload was
// chosen.
int32_t TakeBlock(REALmemoryBlock) { return 1; }
int32_t TakeFolder(REALfolderItem) { return 2; }

TEST(Overloads, ANilThatFitsTwoOverloadsEquallyIsAmbiguous) {
  Host host;
  reinterpret_cast<RegisterPluginVersionProc>(Host::Resolve("RegisterPluginVersion"))(12);
  REALmethodDefinition shared[] = {
      {reinterpret_cast<REALproc>(&TakeBlock), nullptr, "Take(m as MemoryBlock) as Integer", 4, 0, 0},
      {reinterpret_cast<REALproc>(&TakeFolder), nullptr, "Take(f as FolderItem) as Integer", 4, 0, 0},
      {reinterpret_cast<REALproc>(&TakeFolder), nullptr, "Pick(s as String) as Integer", 4, 0, 0},
      {reinterpret_cast<REALproc>(&TakeBlock), nullptr, "Pick(m as MemoryBlock) as Integer", 4, 0, 0},
  };
  // Starting from a zeroed record leaves the fields that are not set below null or zero.
  REALclassDefinition record{};
  record.version = 12;
  record.name = "Taker";
  record.sharedMethods = shared;
  // Must equal the number of entries in shared, since the array is passed as a bare pointer and
  // carries no length.
  record.sharedMethodCount = 4;
  reinterpret_cast<PluginRegisterClassProc>(Host::Resolve("PluginRegisterClass"))(&record);
  // Nil suits MemoryBlock and FolderItem equally well, so the host reports an error instead of
  // taking the first declared. The typed arguments in the next two calls remove the doubt.
  CallResult r = host.CallShared("Taker", "Take", {Value()});
  EXPECT_NE(r.error.find("not clear"), std::string::npos) << r.error;
  EXPECT_EQ(host.CallShared("Taker", "Take", {host.NewMemoryBlock(1)}).value.integer(), 1);
  EXPECT_EQ(host.CallShared("Taker", "Take", {host.NewFolderItem("/")}).value.integer(), 2);
  // Pick declares its String overload first, so a result of 1 shows that the choice goes by how
  // well nil fits and not by the order of declaration.
  EXPECT_EQ(host.CallShared("Taker", "Pick", {Value()}).value.integer(), 1) << "nil fits an object before a string";
}

}  // namespace
}  // namespace hostemu::testing
