// Start-up: the interface version chosen from the host's version, its
// declaration, and the registration of the three records.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "bridge/glue.h"
#include "declarations.h"
#include "plugin/catalogue.h"
#include "plugin_host.h"
#include "stream/large_file_data.h"

namespace {

using hostemu::ClassInfo;
using hostemu::Value;

// Starts the plugin on hosts of different versions and checks what start-up left behind. The
// host's version selects an interface version, which must agree in the global, in the declaration
// to the host and in the three records. The records are then looked up in the host to compare
// members, accessors and data sizes. Because the records are globals that start-up changes, a test
// that needs special values sets them before it builds PluginHost. The last tests withhold one
// entry point at a time and check that the rest of start-up still happens.
struct VersionCase {
  const char *name;
  std::optional<double> hostVersion;
  int32_t interfaceVersion;
};

class StartupVersion : public testing::TestWithParam<VersionCase> {};

TEST_P(StartupVersion, ChosenDeclaredAndWrittenIntoEveryRecord) {
  const VersionCase &c = GetParam();
  PluginHost plugin(HostAt(c.hostVersion));

  EXPECT_EQ(CurrentREALControlVersion, c.interfaceVersion);
  EXPECT_EQ(plugin.host.declaredVersion(), c.interfaceVersion);
  // At 9 the word is written by the conversion, otherwise directly; the
  // version word sits at the same place in both layouts.
  for (const REALclassDefinition *record : {&LargeFileClass, &ResStreamClass, &folderitemClass})
    EXPECT_EQ(record->version, static_cast<uint32_t>(c.interfaceVersion)) << record->name;

  const ClassInfo *stream = plugin.host.FindClass("LargeBinaryStreamQZT");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->interfaceVersion, c.interfaceVersion);
  // gtest evaluates the streamed message only when the check fails, so front() is not reached on
  // an empty list.
  EXPECT_TRUE(plugin.host.diagnostics().empty()) << plugin.host.diagnostics().front();
}

TEST_P(StartupVersion, KeepsTheHostVersion) {
  const VersionCase &c = GetParam();
  PluginHost plugin(HostAt(c.hostVersion));
  // A host without a version is kept as 0.0, which is also below all the thresholds.
  double expected = c.hostVersion.value_or(0.0);
  // NaN compares unequal even to itself, so it needs its own test.
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(rbversion));
  else
    EXPECT_EQ(rbversion, expected);
}

// The largest double below 2013.03. It must still give 11, so the comparison allows no tolerance.
const double kJustBelow2013_03 = std::nextafter(2013.03, 0.0);

// The lower bounds are inclusive: 2013.03 gives 12, 2013.0 gives 11, 2012.0 gives 10, and anything
// lower gives 9. NaN belongs with the lowest group, since a test for reaching a bound is false for
// it.
INSTANTIATE_TEST_SUITE_P(Thresholds, StartupVersion,
                         testing::Values(VersionCase{"v2013_03", 2013.03, 12}, VersionCase{"v2014_0", 2014.0, 12},
                                         VersionCase{"v2013_0299", 2013.0299, 11},
                                         VersionCase{"justBelow2013_03", kJustBelow2013_03, 11},
                                         VersionCase{"v2013_0", 2013.0, 11}, VersionCase{"v2012_99", 2012.99, 10},
                                         VersionCase{"v2012_0", 2012.0, 10}, VersionCase{"v2011_4", 2011.4, 9},
                                         VersionCase{"none", std::nullopt, 9},
                                         VersionCase{"NaN", std::numeric_limits<double>::quiet_NaN(), 9}),
                         [](const testing::TestParamInfo<VersionCase> &tp) { return std::string(tp.param.name); });

TEST(StartupThreshold, IsTheDoubleNearest2013_03) {
  // The threshold lies just below the decimal value: a host reporting the
  // literal 2013.03 reaches it, the next double down does not (above).
  EXPECT_EQ(std::bit_cast<uint64_t>(2013.03), 0x409F741EB851EB85u);
}

// The records as the host reads them, at every interface version.
class StartupRegistration : public testing::TestWithParam<double> {};

template <size_t N>
void ExpectDeclarations(const std::vector<hostemu::MethodInfo> &methods,
                        const std::array<std::string_view, N> &expected) {
  // The size is checked fatally first, so the loop cannot index past the end of the methods.
  // Entries are compared by position, which makes the order of the table part of the check.
  ASSERT_EQ(methods.size(), N);
  for (size_t i = 0; i < N; ++i) EXPECT_EQ(methods[i].declaration, expected[i]) << "entry " << i;
}

TEST_P(StartupRegistration, RegistersTheThreeRecordsWithEveryMember) {
  PluginHost plugin(HostAt(GetParam()));

  const ClassInfo *stream = plugin.host.FindClass("LargeBinaryStreamQZT");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->super, nullptr);
  EXPECT_EQ(stream->dataSize, kLargeFileDataSize);
  EXPECT_EQ(stream->dataOffset, LargeFileClass.dataOffset) << "the host fills word 4 of the plugin's own record";
  EXPECT_EQ(stream->properties.size(), 7u);
  ExpectDeclarations(stream->methods, kStreamMethodDeclarations);
  ExpectDeclarations(stream->sharedMethods, kStreamSharedMethodDeclarations);

  const ClassInfo *res = plugin.host.FindClass("ResStreamQZT");
  ASSERT_NE(res, nullptr);
  // The same ClassInfo object is expected, so the subclass is tied to the class registered in this
  // run.
  EXPECT_EQ(res->super, stream);
  EXPECT_EQ(res->dataSize, 0u);
  EXPECT_TRUE(res->properties.empty());
  EXPECT_TRUE(res->methods.empty());
  EXPECT_TRUE(res->sharedMethods.empty());

  std::vector<hostemu::MethodInfo> extension;
  // The host returns pointers here, so the entries are copied into the plain vector that the
  // helper takes.
  for (const hostemu::MethodInfo *m : plugin.host.ExtensionMethods("folderitem")) extension.push_back(*m);
  ExpectDeclarations(extension, kFolderItemMethodDeclarations);
  EXPECT_TRUE(plugin.host.diagnostics().empty()) << plugin.host.diagnostics().front();
}

TEST_P(StartupRegistration, PropertiesAndTheirAccessors) {
  PluginHost plugin(HostAt(GetParam()));
  const ClassInfo *stream = plugin.host.FindClass("LargeBinaryStreamQZT");
  ASSERT_NE(stream, nullptr);

  struct Expected {
    const char *name;
    hostemu::Kind type;
    bool readOnly;
  };
  const Expected expected[] = {
      {"Length", hostemu::Kind::Int64, false},      {"Position", hostemu::Kind::Int64, false},
      {"CanWrite", hostemu::Kind::Boolean, true},   {"LittleEndian", hostemu::Kind::Boolean, false},
      {"EOF", hostemu::Kind::Boolean, true},        {"Yield", hostemu::Kind::Boolean, false},
      {"Lasterror", hostemu::Kind::Integer, false},
  };
  ASSERT_EQ(stream->properties.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const hostemu::PropertyInfo &p = stream->properties[i];
    EXPECT_EQ(p.name, expected[i].name);
    EXPECT_EQ(p.type.kind, expected[i].type) << p.name;
    // A property is read-only by having no setter. At 2011.4 the null must also survive the
    // conversion to the old layout.
    EXPECT_EQ(p.setter == nullptr, expected[i].readOnly) << p.name;
  }
  const hostemu::PropertyInfo &lasterror = stream->properties[6];
  EXPECT_EQ(lasterror.getter, REALstandardGetter);
  EXPECT_EQ(lasterror.setter, REALstandardSetter);
  EXPECT_EQ(lasterror.param, 4);
}

// Checks both directions: a value set through the host must appear in the raw bytes, and bytes
// written directly must be read back by the host. Moving this field in the instance data therefore
// requires changing the property's parameter too.
TEST_P(StartupRegistration, LasterrorIsTheIntegerAtByte4OfTheInstanceData) {
  PluginHost plugin(HostAt(GetParam()));
  Value stream = plugin.host.NewInstance("LargeBinaryStreamQZT");
  ASSERT_FALSE(stream.isNil());
  auto *data = static_cast<uint8_t *>(plugin.host.InstanceData(stream, "LargeBinaryStreamQZT"));
  ASSERT_NE(data, nullptr);

  ASSERT_TRUE(plugin.host.Set(stream, "Lasterror", Value::Integer(-1234)).ok());
  int32_t stored;
  // memcpy reads the integer from raw bytes without assuming alignment or type.
  std::memcpy(&stored, data + 4, sizeof stored);
  EXPECT_EQ(stored, -1234);

  const int32_t written = 0x12345678;
  std::memcpy(data + 4, &written, sizeof written);
  hostemu::CallResult read = plugin.host.Get(stream, "Lasterror");
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(read.value.integer(), written);
}

// The four versions lead to interface versions 9, 10, 11 and 12, so 2011.4 runs the same checks on
// converted records.
INSTANTIATE_TEST_SUITE_P(InterfaceVersions, StartupRegistration, testing::Values(2011.4, 2012.0, 2013.0, 2013.03),
                         [](const testing::TestParamInfo<double> &tp) {
                           return "v" + std::to_string(static_cast<int>(tp.param * 100));
                         });

// Rounding goes up to the next multiple of 16: 49 becomes 64 and 1 becomes 16, while the extension
// keeps 5. The sizes must be set before the plugin starts, and they need no restoring because each
// test has its own process.
TEST(StartupDataSize, RoundedUpToSixteenForBothClassesOnly) {
  // Each run of start-up rounds once, so the cases share one start-up: the
  // stream class and the subclass each get one value, the extension another.
  LargeFileClass.dataSize = 49;
  ResStreamClass.dataSize = 1;
  folderitemClass.dataSize = 5;
  PluginHost plugin(HostAt(2013.03));
  EXPECT_EQ(LargeFileClass.dataSize, 64u);
  EXPECT_EQ(ResStreamClass.dataSize, 16u);
  EXPECT_EQ(folderitemClass.dataSize, 5u) << "the extension's data size is not rounded";
  const ClassInfo *stream = plugin.host.FindClass("LargeBinaryStreamQZT");
  ASSERT_NE(stream, nullptr);
  // The host must see 64 as well, so the rounding has to come before the registration.
  EXPECT_EQ(stream->dataSize, 64u);
}

// Sizes that already fit must not grow by another 16: 48 stays 48, and 0 stays 0 for the subclass
// without data.
TEST(StartupDataSize, MultiplesOfSixteenStay) {
  PluginHost plugin(HostAt(2013.03));
  EXPECT_EQ(LargeFileClass.dataSize, 48u);
  EXPECT_EQ(ResStreamClass.dataSize, 0u);
}

TEST(StartupMissingEntryPoints, WithoutPluginRegisterClassOnlyTheExtension) {
  PluginHost plugin(HostAt(2013.03, {"PluginRegisterClass"}));
  EXPECT_EQ(plugin.host.FindClass("LargeBinaryStreamQZT"), nullptr);
  EXPECT_EQ(plugin.host.FindClass("ResStreamQZT"), nullptr);
  EXPECT_EQ(plugin.host.ExtensionMethods("folderitem").size(), kFolderItemMethodDeclarations.size());
  // A failed registration of the first class does not stop the attempt for the second, and the
  // failed lookup is not kept.
  EXPECT_EQ(plugin.host.lookups("PluginRegisterClass"), 2) << "asked again for the second class";
}

// The two kinds of registration use separate entry points, so losing the extension's leaves both
// classes available.
TEST(StartupMissingEntryPoints, WithoutPluginRegisterClassExtensionOnlyTheClasses) {
  PluginHost plugin(HostAt(2013.03, {"PluginRegisterClassExtension"}));
  EXPECT_NE(plugin.host.FindClass("LargeBinaryStreamQZT"), nullptr);
  EXPECT_NE(plugin.host.FindClass("ResStreamQZT"), nullptr);
  EXPECT_TRUE(plugin.host.ExtensionMethods("folderitem").empty());
}

TEST(StartupMissingEntryPoints, WithoutRegisterPluginVersionTheRecordsStillCarryTheChoice) {
  PluginHost plugin(HostAt(2013.0, {"RegisterPluginVersion"}));
  // Here -1 shows that no declaration reached the host. The choice of 11 is made from the host's
  // version and does not depend on that call.
  EXPECT_EQ(plugin.host.declaredVersion(), -1);
  EXPECT_EQ(CurrentREALControlVersion, 11);
  EXPECT_EQ(LargeFileClass.version, 11u);
  EXPECT_NE(plugin.host.FindClass("LargeBinaryStreamQZT"), nullptr);
}

// With nothing withheld, a successful lookup is kept, so registering two classes costs a single
// lookup.
TEST(StartupMissingEntryPoints, EachStartUpEntryPointIsAskedOnce) {
  PluginHost plugin(HostAt(2013.03));
  EXPECT_EQ(plugin.host.lookups("RegisterPluginVersion"), 1);
  EXPECT_EQ(plugin.host.lookups("REALGetRBVersion"), 1);
  EXPECT_EQ(plugin.host.lookups("PluginRegisterClass"), 1) << "cached for the second class";
  EXPECT_EQ(plugin.host.lookups("PluginRegisterClassExtension"), 1);
}

}  // namespace
