// Class registration in both record layouts, and the refusal of malformed records.
#include <cstdio>
#include <functional>

#include "case_name.h"
#include "support.h"

namespace hostemu::testing {
namespace {

// The pair is the version the host reports, or nullopt for none, and the interface number the
// fixture must then declare. A host without a version counts as an old one and gets interface 9.
class FixtureLayouts : public ::testing::TestWithParam<std::pair<std::optional<double>, int>> {};

TEST_P(FixtureLayouts, RegisterEveryClassInTheDeclaredLayout) {
  auto [version, interface] = GetParam();
  FixtureHost host(Version(version));
  EXPECT_EQ(host->declaredVersion(), interface);
  // The streamed message is evaluated only when the check fails, and then there is a first entry
  // to index.
  EXPECT_TRUE(host->diagnostics().empty()) << host->diagnostics()[0];
  // The lookup ignores case, while the ClassInfo keeps the spelling the plugin registered, as the
  // name check below shows.
  const ClassInfo *counter = host->FindClass("counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->name, "Counter");
  EXPECT_EQ(counter->interfaceVersion, interface);
  EXPECT_EQ(counter->properties.size(), 7u);
  EXPECT_EQ(counter->methods.size(), 13u);
  EXPECT_EQ(counter->sharedMethods.size(), 16u);
  // Param, getter and setter sit at different places of the record, so a table read with the wrong
  // layout or stride would show up here. Property 5 is read-only, hence the null setter.
  EXPECT_EQ(counter->properties[5].param, 3);
  EXPECT_EQ(counter->properties[0].getter, REALstandardGetter);
  EXPECT_EQ(counter->properties[5].setter, nullptr);
  EXPECT_EQ(counter->methods[2].signature.params.size(), 2u);

  const ClassInfo *base = host->FindClass("Base");
  const ClassInfo *derived = host->FindClass("Derived");
  const ClassInfo *leaf = host->FindClass("Leaf");
  ASSERT_TRUE(base && derived && leaf);
  EXPECT_EQ(derived->super, base);
  EXPECT_EQ(leaf->super, derived);
  // Each level's data follows its superclass's.
  EXPECT_GE(derived->dataOffset, base->dataOffset + base->dataSize);
  EXPECT_GE(leaf->dataOffset, derived->dataOffset + derived->dataSize);
  // Extension methods are found by class name without regard to case. A class nobody extended
  // gives an empty list, not an error.
  EXPECT_EQ(host->ExtensionMethods("FOLDERITEM").size(), 2u);
  EXPECT_EQ(host->ExtensionMethods("Counter").size(), 1u);
  EXPECT_EQ(host->ExtensionMethods("MemoryBlock").size(), 0u);

  // The plugin found the offset the host wrote into its record.
  Value c = host->CallShared("Counter", "Make", {Value::Integer(41)}).value;
  // Make stores its argument in the instance's data, so reading 41 back through the host proves
  // that plugin and host agree on where Counter's data lies.
  auto *data = static_cast<int32_t *>(host->InstanceData(c, "Counter"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*data, 41);
  // The data sits inside the instance's own block: its distance in bytes from the handle is the
  // dataOffset of the class.
  EXPECT_EQ(static_cast<uint8_t *>(host->InstanceData(c, "Counter")) - static_cast<uint8_t *>(c.handle()),
            counter->dataOffset);
}

INSTANTIATE_TEST_SUITE_P(Versions, FixtureLayouts,
                         ::testing::Values(std::pair<std::optional<double>, int>{2013.03, 12},
                                           std::pair<std::optional<double>, int>{2012.0, 12},
                                           std::pair<std::optional<double>, int>{2011.4, 9},
                                           std::pair<std::optional<double>, int>{std::nullopt, 9}),
                         [](const ::testing::TestParamInfo<std::pair<std::optional<double>, int>> &p) {
                           // NoVersion stays in place for nullopt. Otherwise %g writes up to six
                           // significant digits without trailing zeros: 2013.03 gives "v2013.03",
                           // 2012.0 gives "v2012".
                           char host[32] = "NoVersion";
                           if (p.param.first) std::snprintf(host, sizeof host, "v%g", *p.param.first);
                           return lbs_testing::NameFromText(
                               p.index, std::string(host) + " layout " + std::to_string(p.param.second));
                         });

// Nothing is loaded or registered here, so the classes must come from constructing the Host
// itself. Plugins can therefore name them as superclasses, and may not register them anew.
TEST(Registration, BuiltInExceptionClassesAreThereBeforeAnyPlugin) {
  Host host;
  const ClassInfo *runtime = host.FindClass("RuntimeException");
  ASSERT_NE(runtime, nullptr);
  for (const char *name : {"NilObjectException", "OutOfMemoryException"}) {
    const ClassInfo *cls = host.FindClass(name);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_EQ(cls->super, runtime);
  }
  // The size is asserted, not just expected, because the lines below index both entries.
  ASSERT_EQ(runtime->properties.size(), 2u);
  EXPECT_EQ(runtime->properties[0].name, "Message");
  EXPECT_EQ(runtime->properties[0].type.kind, Kind::String);
  EXPECT_EQ(runtime->properties[1].name, "ErrorNumber");
  EXPECT_EQ(runtime->properties[1].type.kind, Kind::Integer);
}

// The one native function behind the methods crafted in this file. It ignores its object and
// returns 7, so a 7 tells that the call reached native code.
int32_t Go(REALobject) { return 7; }

// A small valid record, in the current layout, for the cases to spoil.
struct Crafted {
  // P lies at offset 0 and Q at offset 8 of 16 bytes of data. Q, an Int64, ends exactly at the
  // end, so moving it by a single byte makes it overrun.
  REALproperty properties[2] = {
      {nullptr, "P", "Integer", 6, REALstandardGetter, REALstandardSetter, 0, 0, 0, 0, 0, 0},
      {nullptr, "Q", "Int64", 6, REALstandardGetter, nullptr, 8, 0, 0, 0, 0, 0},
  };
  // Two overloads of one name: they differ in their parameter lists, which is what keeps the
  // second from counting as a repeat of the first.
  REALmethodDefinition methods[2] = {
      {reinterpret_cast<REALproc>(&Go), nullptr, "Go as Integer", 4, 0, 0},
      {reinterpret_cast<REALproc>(&Go), nullptr, "Go(times as Integer = 1) as Integer", 4, 0, 0},
  };
  // Value-initialised, so the fields the constructor leaves out are zero or null. The tests rely
  // on this for dataOffset, where anything but 0 afterwards means that the host wrote to it.
  REALclassDefinition record{};
  // The record points into the arrays of this same object. Pass a Crafted by reference: the record
  // of a copy would still point at the arrays of the original, and spoiling the copy's arrays
  // would have no effect.
  Crafted() {
    record.version = 12;
    record.name = "Crafted";
    record.dataSize = 16;
    record.properties = properties;
    record.propertyCount = 2;
    record.methods = methods;
    record.methodCount = 2;
  }
};

// One way to break a valid record: the suffix of the test's name, the change to make, and a piece
// of text that the resulting diagnostic must contain.
struct Spoiled {
  const char *what;
  std::function<void(Crafted &)> spoil;
  const char *diagnostic;
};

class MalformedRecords : public ::testing::TestWithParam<Spoiled> {};

TEST_P(MalformedRecords, AreRefusedWithADiagnostic) {
  Host host;
  // The declaration comes first, so that the record is judged against interface 12. The
  // VersionWord case depends on it: its 11 is refused for differing from the declared 12.
  Entry<RegisterPluginVersionProc>("RegisterPluginVersion")(12);
  Crafted crafted;
  GetParam().spoil(crafted);
  Entry<PluginRegisterClassProc>("PluginRegisterClass")(&crafted.record);
  EXPECT_EQ(host.FindClass("Crafted"), nullptr);
  // Exactly one diagnostic per refused record; the host must not add follow-up complaints. The
  // assertion also guards the indexing below.
  ASSERT_EQ(host.diagnostics().size(), 1u);
  EXPECT_NE(host.diagnostics()[0].find(GetParam().diagnostic), std::string::npos) << host.diagnostics()[0];
  EXPECT_EQ(crafted.record.dataOffset, 0u) << "nothing written into a refused record";
}

// Each case spoils one thing, so the expected text names the check that caught it. Q at offset 9
// would end at 9 + 8 = 17, past the 16 bytes of data. "GO as int64" repeats "Go as Integer", since
// neither case nor result type tells overloads apart; "p" clashes with "P" likewise. HugeCount has
// to be refused by its number alone, because walking the table would run past the two real
// entries. Diagnostics count methods from one: methods[1] is "method 2".
INSTANTIATE_TEST_SUITE_P(
    Records, MalformedRecords,
    ::testing::Values(
        Spoiled{"VersionWord", [](Crafted &c) { c.record.version = 11; }, "differs from the declared"},
        Spoiled{"NoName", [](Crafted &c) { c.record.name = nullptr; }, "no valid class name"},
        Spoiled{"BadName", [](Crafted &c) { c.record.name = "Two Words"; }, "no valid class name"},
        Spoiled{"TypeName", [](Crafted &c) { c.record.name = "integer"; }, "taken"},
        Spoiled{"Taken", [](Crafted &c) { c.record.name = "RuntimeException"; }, "taken"},
        Spoiled{"NoSuper", [](Crafted &c) { c.record.superName = "Missing"; }, "Missing is not registered"},
        Spoiled{"HugeData", [](Crafted &c) { c.record.dataSize = 1u << 30; }, "not believable"},
        Spoiled{"NullTable", [](Crafted &c) { c.record.methods = nullptr; }, "method table is null"},
        Spoiled{"HugeCount", [](Crafted &c) { c.record.propertyCount = 0x10000000; }, "not believable"},
        Spoiled{"NoDeclaration", [](Crafted &c) { c.methods[1].declaration = nullptr; }, "method 2 has no declaration"},
        Spoiled{"NoFunction", [](Crafted &c) { c.methods[0].function = nullptr; }, "has no function"},
        Spoiled{"Unparsable", [](Crafted &c) { c.methods[1].declaration = "Go(times as)"; }, "\"Go(times as)\""},
        Spoiled{"BadDefault", [](Crafted &c) { c.methods[1].declaration = "Go(t as Boolean = 2)"; }, "bad default"},
        Spoiled{"Repeated", [](Crafted &c) { c.methods[1].declaration = "GO as int64"; }, "repeats"},
        Spoiled{"NoGetter", [](Crafted &c) { c.properties[1].getter = nullptr; }, "Q has no getter"},
        Spoiled{"NoPropertyName", [](Crafted &c) { c.properties[0].name = nullptr; }, "no valid name"},
        Spoiled{"BadType", [](Crafted &c) { c.properties[0].type = "Int 64"; }, "no valid type"},
        Spoiled{"NoType", [](Crafted &c) { c.properties[0].type = nullptr; }, "no valid type"},
        Spoiled{"OutOfData", [](Crafted &c) { c.properties[1].param = 9; }, "does not fit"},
        Spoiled{"NegativeOffset", [](Crafted &c) { c.properties[0].param = -4; }, "does not fit"},
        Spoiled{"Twice", [](Crafted &c) { c.properties[1].name = "p"; }, "declared twice"}),
    [](const ::testing::TestParamInfo<Spoiled> &p) { return std::string(p.param.what); });

TEST(Registration, TheCraftedRecordItselfIsAcceptedAndCallable) {
  Host host;
  Entry<RegisterPluginVersionProc>("RegisterPluginVersion")(12);
  Crafted crafted;
  Entry<PluginRegisterClassProc>("PluginRegisterClass")(&crafted.record);
  ASSERT_NE(host.FindClass("Crafted"), nullptr) << host.diagnostics()[0];
  // Registration is two-way: the host writes the offset it chose into the plugin's record, which
  // is how native code finds its data in an instance.
  EXPECT_EQ(crafted.record.dataOffset, host.FindClass("Crafted")->dataOffset);
  EXPECT_NE(crafted.record.dataOffset, 0u);
  Value o = host.NewInstance("Crafted");
  // Without arguments both declarations fit, the second through its default of 1. The call must
  // still go through and not end in an error about the choice.
  CallResult r = host.Call(o, "Go");
  EXPECT_EQ(r.value.integer(), 7) << r.error << ": the overload without defaults is meant";
}

TEST(Registration, UnsupportedInterfaceVersionsAreRefused) {
  // The nearest numbers outside 9 and 12, the two interfaces used elsewhere in these tests. The
  // record's version word is set to match the declaration, so the refusal cannot be blamed on a
  // mismatch between them.
  for (int32_t version : {8, 13}) {
    Host host;
    Entry<RegisterPluginVersionProc>("RegisterPluginVersion")(version);
    Crafted crafted;
    crafted.record.version = static_cast<uint32_t>(version);
    Entry<PluginRegisterClassProc>("PluginRegisterClass")(&crafted.record);
    EXPECT_EQ(host.FindClass("Crafted"), nullptr);
    ASSERT_EQ(host.diagnostics().size(), 1u);
    EXPECT_NE(host.diagnostics()[0].find("not supported"), std::string::npos);
  }
}

// Without a declared version the record's own version word picks the layout.
TEST(Registration, WithoutADeclarationTheVersionWordDecides) {
  Host host;
  // Legacy method entries end after the fourth field, so they are shorter than the current ones.
  // Read with the wrong layout, the fields would no longer line up.
  REALmethodDefinitionLegacy methods[] = {{reinterpret_cast<REALproc>(&Go), nullptr, "Go as Integer", 4}};
  REALclassDefinitionLegacy legacy{};
  legacy.version = 9;
  legacy.name = "Old";
  legacy.methods = methods;
  legacy.methodCount = 1;
  // One entry point takes both layouts, hence the cast. The host has to look at the version word
  // before it can interpret the rest of the record.
  Entry<PluginRegisterClassProc>("PluginRegisterClass")(reinterpret_cast<REALclassDefinition *>(&legacy));
  const ClassInfo *old = host.FindClass("Old");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->interfaceVersion, 9);
  EXPECT_EQ(host.Call(host.NewInstance("Old"), "Go").value.integer(), 7);
}

TEST(Registration, ExtensionsOfUnknownClassesOrWithBadMethodsAreRefused) {
  Host host;
  Entry<RegisterPluginVersionProc>("RegisterPluginVersion")(12);
  // Extensions use the same record and function type as classes; only the entry point's name
  // differs.
  auto extend = Entry<PluginRegisterClassProc>("PluginRegisterClassExtension");
  REALmethodDefinition methods[] = {{reinterpret_cast<REALproc>(&Go), nullptr, "Go as Integer", 4, 0, 0}};
  REALclassDefinition unknown{};
  unknown.version = 12;
  unknown.name = "Widget";
  unknown.methods = methods;
  unknown.methodCount = 1;
  extend(&unknown);
  REALmethodDefinition bad[] = {{reinterpret_cast<REALproc>(&Go), nullptr, "Go as", 4, 0, 0}};
  // Copies version and method count from the record above, so that the method's declaration is the
  // one thing wrong with it: "Go as" lacks its result type.
  REALclassDefinition broken = unknown;
  broken.name = "FolderItem";
  broken.methods = bad;
  extend(&broken);
  // A null record is reported like the other bad ones, which makes it the third diagnostic. The
  // reports come in the order of the calls.
  extend(nullptr);
  ASSERT_EQ(host.diagnostics().size(), 3u);
  EXPECT_NE(host.diagnostics()[0].find("Widget is no class that can be extended"), std::string::npos);
  EXPECT_NE(host.diagnostics()[1].find("\"Go as\""), std::string::npos);
  // A refused extension leaves nothing behind on the class it named.
  EXPECT_TRUE(host.ExtensionMethods("FolderItem").empty());
}

}  // namespace
}  // namespace hostemu::testing
