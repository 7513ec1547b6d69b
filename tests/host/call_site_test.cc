// Calls bound once and invoked many times: the overload a call by name
// chooses, the same results, arguments and accounting, and the types a
// binding takes refused before any call.
#include <functional>
#include <sstream>

#include "overload.h"
#include "support.h"

namespace hostemu::testing {
namespace {

// Describes one argument for binding. The class name matters only for objects, and variable marks
// an argument that can be passed to a ByRef parameter; a plain value of the same kind is refused
// there.
ArgumentType Arg(Kind kind, std::string className = {}, bool variable = false) {
  return ArgumentType{Type{kind, std::move(className)}, variable};
}
ArgumentType Variable(Kind kind) { return Arg(kind, {}, true); }

// What a call gave, spelled out so that two calls can be compared.
std::string Shown(Host &host, const Value &v) {
  std::ostringstream out;
  switch (v.kind()) {
    case Kind::Nil: out << "nil"; break;
    case Kind::Integer: out << "integer " << v.integer(); break;
    case Kind::Int64: out << "int64 " << v.int64(); break;
    case Kind::Boolean: out << "boolean " << v.boolean(); break;
    // The encoding is part of the text, so two strings with equal bytes but different encodings do
    // not compare as equal.
    case Kind::String: out << "string '" << host.StringBytes(v) << "' " << host.StringEncoding(v); break;
    case Kind::MemoryBlock:
      out << "memoryblock";
      // The conversion to int prints each byte as a number; an unsigned byte would otherwise go to
      // the stream as a character.
      for (int32_t i = 0; i < host.MemoryBlockSize(v); ++i) out << ' ' << int{host.MemoryBlockBytes(v)[i]};
      break;
    case Kind::FolderItem: out << "folderitem " << host.FolderItemPath(v); break;
    // Only the class is shown, because the two calls being compared each work with objects of
    // their own and their handles would differ.
    case Kind::Object: out << "object " << host.ClassOf(v); break;
  }
  return out.str();
}

// Puts the result, the arguments after the call, and any exception or error into one string.
// Including the arguments is what makes ByRef changes part of the comparison.
std::string Shown(Host &host, const CallResult &r, std::span<const Value> args) {
  std::string text = Shown(host, r.value);
  for (const Value &a : args) text += "; " + Shown(host, a);
  if (r.exception) text += "; raised " + r.exception->className + " " + r.exception->message.value_or("(nil)");
  if (!r.error.empty()) text += "; error " + r.error;
  return text;
}

// Subtracts field by field, so calls measured from different baselines can be compared. The
// initialisers are positional and must stay in the order in which Accounting declares its fields.
Accounting Since(const Accounting &before, const Accounting &now) {
  return {now.objects - before.objects,           now.strings - before.strings,
          now.stringData - before.stringData,     now.stringLocks - before.stringLocks,
          now.memoryBlocks - before.memoryBlocks, now.folderItems - before.folderItems};
}

// One row of the table below. The types serve twice: they are what the site is bound with, and
// they decide which argument values are made for both calls.
struct CallCase {
  const char *name;
  const char *className;  // nullptr: an instance method of the receiver's class
  const char *method;
  std::vector<ArgumentType> types;
  // Compared character for character with the declaration of the bound method, so the uneven case
  // and spacing in the table must match what the fixture registers.
  const char *declaration;  // of the overload a call by name chooses
  bool shared = false;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter, instead of
// dumping the bytes of the struct.
void PrintTo(const CallCase &c, std::ostream *out) { *out << c.name; }

// Runs each case twice, once by name and once through a bound site, with separate but equal
// receivers and arguments, and then compares the two descriptions and the two changes in
// accounting.
class CallSites : public ::testing::TestWithParam<CallCase> {
 protected:
  Host &host() { return *host_; }
  Value Counter(int32_t start) { return host().CallShared("Counter", "Make", {Value::Integer(start)}).value; }
  Value Str(const std::string &text) { return host().NewString(text); }

  // Fresh values of the case's types, the same for both calls.
  std::vector<Value> ArgumentsFor(const std::vector<ArgumentType> &types) {
    std::vector<Value> args;
    // The counter moves on with each scalar or string, so neighbouring arguments differ and a swap
    // would show. For Integer then Int64 it gives 3 and (4 << 33) + 1 = 34359738369, which does
    // not fit in 32 bits; two strings become "d" and "e".
    int32_t n = 3;
    for (const ArgumentType &t : types) {
      switch (t.type.kind) {
        case Kind::Integer: args.push_back(Value::Integer(n++)); break;
        case Kind::Int64: args.push_back(Value::Int64((int64_t{n++} << 33) + 1)); break;
        case Kind::Boolean: args.push_back(Value::Boolean(n++ % 2 == 0)); break;
        case Kind::String: args.push_back(Str(std::string(1, static_cast<char>('a' + n++)))); break;
        case Kind::FolderItem: args.push_back(host().NewFolderItem(tmp_ / "item")); break;
        case Kind::Object: args.push_back(host().NewInstance(t.type.className)); break;
        // Nil and any kind not listed, such as MemoryBlock, are passed as nil.
        default: args.push_back(Value()); break;
      }
    }
    return args;
  }
  // Each call needs a new receiver because some methods change it: Add(3) on a Counter of 7 gives
  // 10, and a second call on the same object would give 13. A FolderItem has its own constructor
  // function in the host.
  Value ReceiverFor(const char *className) {
    std::string name = className;
    if (name == "FolderItem") return host().NewFolderItem(tmp_ / "receiver.txt");
    return name == "Counter" ? Counter(7) : host().NewInstance(name);
  }

  // Members are destroyed in reverse order, so the host goes before the temporary folder its
  // folder items point into.
  TempFolder tmp_;
  FixtureHost host_;
};

// The name of each row becomes part of a test name, so it must be unique and hold only letters,
// digits and underscores.
const CallCase kCallCases[] = {
    {"IntegerOverload", "Counter", "Add", {Arg(Kind::Integer)}, "Add(n as Integer) as Integer"},
    {"Int64Overload", "Counter", "Add", {Arg(Kind::Int64)}, "Add(n as Int64) as Int64"},
    {"TwoArguments",
     "Counter",
     "Add",
     {Arg(Kind::Integer), Arg(Kind::Integer)},
     "Add(a As integer,b as INTEGER) As Integer"},
    {"IntegerWidensToInt64",
     "Counter",
     "Sum64",
     {Arg(Kind::Integer), Arg(Kind::Int64)},
     "Sum64(a as Int64, b as Int64) as Int64"},
    {"Boolean", "Counter", "Negate", {Arg(Kind::Boolean)}, "Negate(b as Boolean) as Boolean"},
    {"StringDefaults",
     "Counter",
     "Join",
     {Arg(Kind::String)},
     "Join(a as String, b as String = \"-\", c as string=\"!\") as String"},
    {"MemoryBlockResultWithDefault",
     "Counter",
     "Fill",
     {Arg(Kind::Integer)},
     "Fill(size as Integer, value as Integer = &h2A) as MemoryBlock"},
    {"NilMemoryBlock", "Counter", "SizeOf", {Arg(Kind::Nil)}, "SizeOf(m as memoryblock) as Integer"},
    {"FolderItemArgument", "Counter", "Leaf", {Arg(Kind::FolderItem)}, "Leaf(f as FolderItem) as String"},
    {"ObjectResult", "Counter", "Clone", {}, "Clone as Counter"},
    {"ByRefScalars",
     "Counter",
     "Bump",
     {Variable(Kind::Integer), Variable(Kind::Int64), Variable(Kind::Boolean)},
     "Bump(ByRef a as Integer, byref b as Int64, BYREF c as Boolean)"},
    {"ByRefString", "Counter", "Rename", {Variable(Kind::String)}, "Rename(ByRef s as String)"},
    {"SubclassArgument", "Base", "Touch", {Arg(Kind::Object, "Leaf")}, "Touch(other as Base) as Integer"},
    {"InheritedMethod", "Leaf", "Who", {}, "Who as String"},
    {"ExtensionOfAPluginClass", "Counter", "Triple", {}, "Triple as Integer"},
    {"ExtensionOfFolderItem", "FolderItem", "Suffix", {Arg(Kind::String)}, "Suffix(s as String) as String"},
    {"SharedOverload", "Counter", "Make", {Arg(Kind::String)}, "Make(label as String) as Counter", true},
    {"SharedRaisesAnException",
     "Counter",
     "Raise",
     {Arg(Kind::String), Arg(Kind::String)},
     "Raise(kind as String, message as String, number as Integer = 0) as Integer",
     true},
};

TEST_P(CallSites, GiveWhatACallByNameGives) {
  const CallCase &c = GetParam();
  std::string error;
  CallSite site = c.shared ? host().BindShared(c.className, c.method, c.types, &error)
                           : host().Bind(c.className, c.method, c.types, &error);
  // Stops here if binding failed, since the next line reads through the bound method.
  ASSERT_TRUE(site.bound()) << error;
  EXPECT_EQ(site.method()->declaration, c.declaration);

  std::string byName, bound;
  Accounting afterByName, afterBound;
  {
    const Value receiver = c.shared ? Value() : ReceiverFor(c.className);
    // Taken once the receiver exists, so the receiver is in the baseline and only what the call
    // itself leaves behind is measured.
    const Accounting before = host().Live();
    {
      CallResult r = c.shared ? host().CallShared(c.className, c.method, ArgumentsFor(c.types))
                              : host().Call(receiver, c.method, ArgumentsFor(c.types));
      r.args.resize(c.types.size());  // the defaults filled in are not the caller's
      // The outcome is kept as text because the result, and the handles in it, must be gone before
      // the accounting is read after this block.
      byName = Shown(host(), r, r.args);
    }
    afterByName = Since(before, host().Live());
  }
  {
    const Value receiver = c.shared ? Value() : ReceiverFor(c.className);
    const Accounting before = host().Live();
    {
      // The arguments need a named vector here: a bound call leaves r.args empty, and ByRef
      // results are read back from the caller's own values.
      std::vector<Value> args = ArgumentsFor(c.types);
      CallResult r = site.Invoke(receiver, args);
      EXPECT_TRUE(r.args.empty());
      bound = Shown(host(), r, args);
    }
    afterBound = Since(before, host().Live());
  }
  EXPECT_EQ(bound, byName);
  EXPECT_EQ(afterBound, afterByName) << "what the call left alive";
  // The message after << is evaluated only when the check fails, so faults()[0] is not read from
  // an empty list.
  EXPECT_TRUE(host().faults().empty()) << host().faults()[0];
}

INSTANTIATE_TEST_SUITE_P(Members, CallSites, ::testing::ValuesIn(kCallCases),
                         [](const ::testing::TestParamInfo<CallCase> &param) { return param.param.name; });

// Covers the two points at which a bound call can be refused: when the types are bound, and when
// the values are passed to Invoke.
class CallSiteErrors : public ::testing::Test {
 protected:
  Host &host() { return *host_; }
  FixtureHost host_;
};

TEST_F(CallSiteErrors, TypesNoOverloadTakesAreRefusedWhenBound) {
  struct Refused {
    const char *className;
    const char *method;
    std::vector<ArgumentType> types;
    const char *reason;
  };
  // Each reason is a fragment searched for in the error, not the whole message. The Bump rows show
  // that ByRef parameters need variables of exactly their own types: plain values fail, and so
  // does an Integer variable where an Int64 is declared.
  const Refused cases[] = {
      {"Counter", "Add", {Arg(Kind::String)}, "not compatible"},
      {"Counter", "Add", {}, "not compatible"},
      {"Counter", "Add", {Arg(Kind::Integer), Arg(Kind::Integer), Arg(Kind::Integer)}, "not compatible"},
      {"Counter", "Bump", {Arg(Kind::Integer), Arg(Kind::Int64), Arg(Kind::Boolean)}, "not compatible"},
      {"Counter",
       "Bump",
       {Variable(Kind::Integer), Variable(Kind::Integer), Variable(Kind::Boolean)},
       "not compatible"},
      {"Counter", "Same", {Arg(Kind::Object, "Base")}, "not compatible"},
      {"Counter", "NoSuchMethod", {}, "does not exist"},
      {"Counter", "Make", {Arg(Kind::Integer)}, "does not exist"},  // shared, not an instance method
      {"FolderItem", "Triple", {}, "does not exist"},
      {"NoSuchClass", "Add", {}, "no class"},
      {"Integer", "Add", {}, "no class"},
  };
  for (const Refused &r : cases) {
    std::string error;
    CallSite site = host().Bind(r.className, r.method, r.types, &error);
    EXPECT_FALSE(site.bound()) << r.className << "." << r.method;
    EXPECT_NE(error.find(r.reason), std::string::npos) << error;
  }
  std::string error;
  // The reverse of the Make row above: Add is an instance method, so asking for it as a shared one
  // finds nothing.
  EXPECT_FALSE(host().BindShared("Counter", "Add", {Arg(Kind::Integer)}, &error).bound());
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
}

TEST_F(CallSiteErrors, ValuesOfOtherTypesAreRefusedAndNothingIsCalled) {
  CallSite add = host().Bind("Counter", "Add", {Arg(Kind::Integer)});
  // Bound with a narrower class than the declared parameter, Base. Invoke holds callers to the
  // bound type, so a Base object is refused later even though the declaration would take it.
  CallSite touch = host().Bind("Base", "Touch", {Arg(Kind::Object, "Derived")});
  ASSERT_TRUE(add.bound() && touch.bound());
  const Value counter = host().CallShared("Counter", "Make", {Value::Integer(1)}).value;
  const Value base = host().NewInstance("Base");
  const Value derived = host().NewInstance("Derived");
  const Value text = host().NewString("x");
  const CallSite unbound;
  const Accounting before = host().Live();
  // Sites and receivers are held by reference, so they must be declared before the table and
  // outlive it.
  struct Refused {
    const CallSite &site;
    const Value &receiver;
    std::vector<Value> args;
  };
  const Refused cases[] = {
      {add, counter, {Value::Int64(1)}},  // an Int64 where an Integer was bound
      {add, counter, {}},                 // too few
      {add, counter, {Value::Integer(1), Value::Integer(1)}},
      {add, base, {Value::Integer(1)}},  // a receiver of another class
      {add, text, {Value::Integer(1)}},
      {touch, derived, {base}},  // Base is no Derived
      {unbound, counter, {}},
  };
  for (const Refused &r : cases) {
    // The table is const, so each call gets its own copy of the arguments that it may write to.
    std::vector<Value> args = r.args;
    CallResult result = r.site.Invoke(r.receiver, args);
    EXPECT_FALSE(result.error.empty());
    EXPECT_FALSE(result.exception);
  }
  EXPECT_EQ(host().Get(counter, "Count").value.integer(), 1) << "Add never ran";
  // The table adds nothing to the counts: its arguments are scalars, or one more reference to the
  // base object that was already alive.
  EXPECT_EQ(host().Live(), before);

  Value args[] = {Value::Integer(2)};
  // A nil receiver is not a binding error but a runtime one, so it comes back as an exception. The
  // valid call after it gives 1 + 2 = 3, which shows that the site still works and that the
  // earlier attempts left the count alone.
  CallResult onNil = add.Invoke(Value(), args);
  ASSERT_TRUE(onNil.exception);
  EXPECT_EQ(onNil.exception->className, "NilObjectException");
  EXPECT_EQ(add.Invoke(counter, args).value.integer(), 3);
}

}  // namespace
}  // namespace hostemu::testing
