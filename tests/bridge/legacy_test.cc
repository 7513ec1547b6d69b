// Conversion of class records to the layout of interface version 9: on the
// plugin's own records through start-up, and on crafted records directly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bridge/glue.h"
#include "declarations.h"
#include "plugin/catalogue.h"
#include "plugin/legacy.h"
#include "plugin_host.h"

namespace {

using hostemu::Value;

// Checks the conversion in two ways. The start-up tests run the plugin at interface version 9 and
// read its own global records after they were converted in place; start-up happens in the
// PluginHost constructor, so source tables and marker values must be saved or set before it. The
// crafted tests hand FixClass and FixProperties a record with recognisable words and own the
// memory that comes back. The made-up procedure addresses are there to be compared, and the tests
// never call them.
REALproc Fake(uintptr_t n) { return reinterpret_cast<REALproc>(n); }

// A record as the host reads it after conversion: its first 25 words.
REALclassDefinitionLegacy OldLayoutOf(const REALclassDefinition &record) {
  REALclassDefinitionLegacy old;
  // Copying the bytes avoids reading the record through a pointer to an unrelated type, which the
  // aliasing rules of C++ forbid.
  std::memcpy(&old, &record, sizeof old);
  return old;
}

// Each array advances by its own entry size while only the size of the old entry is compared, so
// entry i lines up on both sides and the dropped trailing words are ignored.
template <typename Old, typename Current>
void ExpectLeadingWords(const Old *converted, const Current *source, uint32_t count) {
  // A fatal assertion in a helper returns from the helper alone; the calling test carries on.
  ASSERT_NE(converted, nullptr);
  for (uint32_t i = 0; i < count; ++i)
    EXPECT_EQ(std::memcmp(&converted[i], &source[i], sizeof(Old)), 0) << "entry " << i;
}

TEST(LegacyStartup, ConvertsEachRecordInPlaceAndKeepsItsTail) {
  // The source tables, reachable only through the records before conversion.
  REALproperty *properties = LargeFileClass.properties;
  REALmethodDefinition *methods = LargeFileClass.methods;
  REALmethodDefinition *sharedMethods = LargeFileClass.sharedMethods;
  REALmethodDefinition *extensionMethods = folderitemClass.methods;
  for (REALclassDefinition *record : {&LargeFileClass, &ResStreamClass, &folderitemClass}) {
    // Words 25 and 28 lie past the old layout, whose words are 0 to 24. Marking them before
    // start-up shows later whether writing the shorter layout over the record spilled into its
    // tail.
    record->reserved25 = 0xA1;
    record->reserved28 = 0xA4;
  }

  PluginHost plugin(HostAt(2011.4));
  ASSERT_EQ(CurrentREALControlVersion, 9);
  EXPECT_EQ(plugin.host.declaredVersion(), 9);

  const REALclassDefinitionLegacy stream = OldLayoutOf(LargeFileClass);
  EXPECT_EQ(stream.version, 9u);
  EXPECT_STREQ(stream.name, "LargeBinaryStreamQZT");
  EXPECT_EQ(stream.dataSize, 48u);
  EXPECT_EQ(stream.flags, 4u);
  EXPECT_EQ(stream.propertyCount, 7u);
  EXPECT_EQ(stream.methodCount, 16u);
  EXPECT_EQ(stream.sharedMethodCount, 10u);
  // The old entries are shorter, so the record must point at a new table rather than at the
  // source.
  EXPECT_NE(static_cast<const void *>(stream.properties), properties);
  ExpectLeadingWords(stream.properties, properties, 7);
  ExpectLeadingWords(stream.methods, methods, 16);
  ExpectLeadingWords(stream.sharedMethods, sharedMethods, 10);
  EXPECT_EQ(stream.events, nullptr);
  EXPECT_EQ(stream.constants, nullptr);
  EXPECT_EQ(stream.sharedProperties, nullptr);

  // The standard accessors must come through as the same pointers, together with the parameter 4,
  // which is the byte offset of this field in the instance data.
  const REALpropertyLegacy &lasterror = stream.properties[6];
  EXPECT_STREQ(lasterror.name, "Lasterror");
  EXPECT_EQ(lasterror.getter, REALstandardGetter);
  EXPECT_EQ(lasterror.setter, REALstandardSetter);
  EXPECT_EQ(lasterror.param, 4);

  const REALclassDefinitionLegacy extension = OldLayoutOf(folderitemClass);
  EXPECT_EQ(extension.version, 9u);
  EXPECT_EQ(extension.methodCount, 15u);
  ExpectLeadingWords(extension.methods, extensionMethods, 15);

  for (const REALclassDefinition *record : {&LargeFileClass, &ResStreamClass, &folderitemClass}) {
    EXPECT_EQ(record->reserved25, 0xA1u) << record->name;
    EXPECT_EQ(record->reserved28, 0xA4u) << record->name;
  }
}

TEST(LegacyStartup, SubclassRecordIsNamesAndFlagsOnly) {
  // A host that reports no version also ends up at interface version 9, so this reaches the
  // conversion by another way than 2011.4.
  PluginHost plugin(HostAt(std::nullopt));
  ASSERT_EQ(CurrentREALControlVersion, 9);
  // Zero-filling the expected record means that a table pointer or count left in the subclass
  // record fails the byte comparison.
  REALclassDefinitionLegacy expected{};
  expected.version = 9;
  // The byte comparison sees pointers, not text, so the expected names are taken from the record
  // itself and their text is checked separately.
  expected.name = ResStreamClass.name;
  expected.superName = ResStreamClass.superName;
  expected.dataOffset = ResStreamClass.dataOffset;  // the host's own word
  expected.flags = 4;
  EXPECT_STREQ(ResStreamClass.name, "ResStreamQZT");
  EXPECT_STREQ(ResStreamClass.superName, "LargeBinaryStreamQZT");
  EXPECT_EQ(std::memcmp(&ResStreamClass, &expected, sizeof expected), 0);
}

TEST(LegacyStartup, TheHostReadsTheOldLayoutAndEveryMemberStillAnswers) {
  PluginHost plugin(HostAt(2011.4));
  const hostemu::ClassInfo *stream = plugin.host.FindClass("LargeBinaryStreamQZT");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->interfaceVersion, 9);
  EXPECT_EQ(stream->methods.size(), 16u);
  EXPECT_EQ(stream->sharedMethods.size(), 10u);
  EXPECT_EQ(plugin.host.ExtensionMethods("folderitem").size(), 15u);
  const hostemu::ClassInfo *res = plugin.host.FindClass("ResStreamQZT");
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(res->super, stream);

  // Using the subclass makes the host reach the property and the method by inheritance, through
  // the converted tables of the parent.
  Value instance = plugin.host.NewInstance("ResStreamQZT");
  ASSERT_FALSE(instance.isNil());
  ASSERT_TRUE(plugin.host.Set(instance, "Lasterror", Value::Integer(-43)).ok());
  EXPECT_EQ(plugin.host.Get(instance, "Lasterror").value.integer(), -43);
  // The call itself must succeed, while its answer is false because nothing has been opened on
  // this instance.
  hostemu::CallResult locked = plugin.host.Call(instance, "LockFileExclusive");
  ASSERT_TRUE(locked.ok()) << locked.error;
  EXPECT_FALSE(locked.value.boolean());
}

// The count 0x10000000 is 2^28, so with entries of 16 bytes, for example, the table would need
// 2^32 bytes, one more than 32 bits can express. The record must then stay unconverted, with its
// version still 12, and the folder item extension must still be registered.
TEST(LegacyStartup, ARecordThatCannotBeConvertedStaysUnregisteredAndStartUpGoesOn) {
  // A table whose byte size does not fit in 32 bits.
  LargeFileClass.sharedMethodCount = 0x10000000;
  REALmethodDefinition *sharedMethods = LargeFileClass.sharedMethods;

  PluginHost plugin(HostAt(2011.4));
  EXPECT_EQ(plugin.host.FindClass("LargeBinaryStreamQZT"), nullptr);
  EXPECT_EQ(LargeFileClass.version, 12u) << "the record is left as it was";
  EXPECT_EQ(LargeFileClass.sharedMethods, sharedMethods);
  EXPECT_EQ(plugin.host.ExtensionMethods("folderitem").size(), 15u);
}

// A record with every table, and values in the words the conversion drops.
class LegacyCrafted : public testing::Test {
 protected:
  // Gives the words values that can be told apart, so that a swapped or shifted word shows up.
  // Besides running before each test, it is called again inside a loop to restore the record.
  void SetUp() override {
    for (uint32_t i = 0; i < 2; ++i) {
      properties[i] = {nullptr, "P", "Integer", 6,    Fake(0x100 + i), Fake(0x200 + i), static_cast<int32_t>(i), 7,
                       8,       9,   0xD10,     0xD11};
      // Copied before the second property receives the standard accessors below, so the shared
      // properties keep the made-up ones.
      sharedProperties[i] = properties[i];
      events[i] = {"E", reinterpret_cast<void *>(uintptr_t{0xE0} + i), 0xD2, 0xD3};
      constants[i] = {"C = 1", 1, 2, 0xD3, 0xD4};
    }
    properties[1].getter = REALstandardGetter;
    properties[1].setter = REALstandardSetter;
    properties[1].param = 4;
    for (uint32_t i = 0; i < 3; ++i) {
      methods[i] = {Fake(0x300 + i), nullptr, "M", 4, 0xD4, 0xD5};
      sharedMethods[i] = {Fake(0x400 + i), nullptr, "S", 4, 0xD4, 0xD5};
    }
    // The reserved words carry their own position as hex digits, such as 0x13 in reserved13 and
    // 0x28 in reserved28. The shared property count is 1 although the array has two entries.
    record = {12, "Crafted", "Base", 32,   0x40, nullptr, nullptr,   properties, 2, methods,          3, events,
              2,  0x13,      0x14,   0x15, 0x16, 0x17,    constants, 2,          4, sharedProperties, 1, sharedMethods,
              3,  0x25,      0x26,   0x27, 0x28};
  }

  // The converted record and its tables belong to the test once checked.
  void Release(REALclassDefinitionLegacy *fixed) {
    // The tables go first, because their pointers are stored in the record freed last. Freeing a
    // null pointer does nothing, so records with absent tables can be released too. Names and
    // declarations are not freed, as they still belong to the source.
    free(fixed->properties);
    free(fixed->methods);
    free(fixed->events);
    free(fixed->constants);
    free(fixed->sharedProperties);
    free(fixed->sharedMethods);
    free(fixed);
  }

  // Starting the plugin at 2011.4 sets the interface version to 9, the number FixClass writes into
  // the converted record.
  PluginHost plugin{HostAt(2011.4)};
  REALproperty properties[2];
  REALproperty sharedProperties[2];
  REALmethodDefinition methods[3];
  REALmethodDefinition sharedMethods[3];
  REALevent events[2];
  REALconstant constants[2];
  REALclassDefinition record;
};

TEST_F(LegacyCrafted, EveryWordOfTheOldLayout) {
  REALclassDefinition before = record;
  REALclassDefinitionLegacy *fixed = FixClass(&record);
  ASSERT_NE(fixed, nullptr);

  EXPECT_EQ(fixed->version, 9u) << "the interface version, not the record's";
  // Compares the pointers: the converted record shares the source's strings instead of copying
  // them.
  EXPECT_EQ(fixed->name, before.name);
  EXPECT_EQ(fixed->superName, before.superName);
  EXPECT_EQ(fixed->dataSize, 32u);
  EXPECT_EQ(fixed->dataOffset, 0x40u);
  EXPECT_EQ(fixed->propertyCount, 2u);
  EXPECT_EQ(fixed->methodCount, 3u);
  EXPECT_EQ(fixed->eventCount, 2u);
  EXPECT_EQ(fixed->reserved13, 0x13u);
  EXPECT_EQ(fixed->reserved14, 0x14u);
  EXPECT_EQ(fixed->reserved15, 0x15u);
  EXPECT_EQ(fixed->reserved16, 0u) << "dropped whatever the source holds";
  EXPECT_EQ(fixed->reserved17, 0u);
  EXPECT_EQ(fixed->constantCount, 2u);
  EXPECT_EQ(fixed->flags, 4u);
  EXPECT_EQ(fixed->sharedPropertyCount, 1u);
  EXPECT_EQ(fixed->sharedMethodCount, 3u);

  ExpectLeadingWords(fixed->properties, properties, 2);
  ExpectLeadingWords(fixed->methods, methods, 3);
  ExpectLeadingWords(fixed->constants, constants, 2);
  ExpectLeadingWords(fixed->sharedProperties, sharedProperties, 1);
  ExpectLeadingWords(fixed->sharedMethods, sharedMethods, 3);
  EXPECT_EQ(fixed->properties[1].getter, REALstandardGetter);
  EXPECT_EQ(fixed->properties[1].setter, REALstandardSetter);
  EXPECT_EQ(fixed->properties[1].param, 4);
  // Word 9 is the last one the old property keeps; the two words after it, 0xD10 and 0xD11, are
  // dropped.
  EXPECT_EQ(fixed->properties[0].reserved9, 9u);

  // Each event keeps its words 0 and 1, and its source entry now points at it.
  ASSERT_NE(fixed->events, nullptr);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_STREQ(fixed->events[i].declaration, "E");
    // The original link must be copied before the source entry is redirected. In the other order
    // the converted event would hold its own address instead of 0xE0 + i.
    EXPECT_EQ(fixed->events[i].link, reinterpret_cast<void *>(uintptr_t{0xE0} + i));
    EXPECT_EQ(events[i].link, &fixed->events[i]);
    EXPECT_EQ(events[i].reserved2, 0xD2u);
  }

  // Nothing else of the source changes.
  REALclassDefinition after = record;
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  EXPECT_EQ(methods[0].reserved4, 0xD4u);
  // The source events still point into the table freed here, so nothing may follow those links
  // afterwards.
  Release(fixed);
}

// Covers three kinds of absence: a null table with count 3, a table with count 0, and neither. A
// table is converted only when both pointer and count are present, yet the count is copied
// regardless, so a reader of the old record must test the pointer before trusting the count.
TEST_F(LegacyCrafted, CountsAreCopiedAndOnlyPresentTablesConverted) {
  record.methods = nullptr;  // a count without a table
  record.constantCount = 0;  // a table without a count
  record.events = nullptr;
  record.eventCount = 0;
  REALclassDefinitionLegacy *fixed = FixClass(&record);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->methods, nullptr);
  EXPECT_EQ(fixed->methodCount, 3u);
  EXPECT_EQ(fixed->constants, nullptr);
  EXPECT_EQ(fixed->constantCount, 0u);
  EXPECT_EQ(fixed->events, nullptr);
  EXPECT_EQ(fixed->eventCount, 0u);
  EXPECT_NE(fixed->properties, nullptr);
  Release(fixed);
}

TEST_F(LegacyCrafted, ATableTooLargeFor32BitsLeavesNothingBehind) {
  struct Case {
    const char *what;
    // A pointer to member lets one loop body damage a different count in each case.
    uint32_t REALclassDefinition::*count;
  };
  const Case cases[] = {
      {"properties", &REALclassDefinition::propertyCount},
      {"methods", &REALclassDefinition::methodCount},
      {"constants", &REALclassDefinition::constantCount},
      {"shared methods", &REALclassDefinition::sharedMethodCount},
      {"shared properties", &REALclassDefinition::sharedPropertyCount},
      {"events (a negative count)", &REALclassDefinition::eventCount},
  };
  for (const Case &c : cases) {
    // Rebuilds the whole record, since the previous round left an oversized count in it.
    SetUp();
    // As a signed 32-bit number 0x80000000 is -2147483648, so the event case tests a negative
    // count; the others use 2^28 entries to overflow the byte size.
    record.*c.count = (c.count == &REALclassDefinition::eventCount) ? 0x80000000u : 0x10000000u;
    REALclassDefinition before = record;
    EXPECT_EQ(FixClass(&record), nullptr) << c.what;
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << c.what;
    // Back-links may be written only once no table can fail any more. In the other cases the
    // events themselves are valid, so linking them too early would show here.
    for (uint32_t i = 0; i < 2; ++i)
      EXPECT_EQ(events[i].link, reinterpret_cast<void *>(uintptr_t{0xE0} + i)) << c.what << ": no back-link";
  }
}

// A null table, a zero count and a negative count all give null directly, and through FixClass a
// zero count leaves the property table null.
TEST_F(LegacyCrafted, FixPropertiesOfNothingIsNull) {
  EXPECT_EQ(FixProperties(nullptr, 2), nullptr);
  EXPECT_EQ(FixProperties(properties, 0), nullptr);
  EXPECT_EQ(FixProperties(properties, -1), nullptr);
  record.properties = properties;
  record.propertyCount = 0;
  REALclassDefinitionLegacy *fixed = FixClass(&record);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->properties, nullptr);
  EXPECT_EQ(fixed->propertyCount, 0u);
  Release(fixed);
}

TEST_F(LegacyCrafted, FixPropertiesKeepsWordsZeroToNine) {
  // Calls the property conversion alone; the result is a separate allocation that the caller
  // frees.
  REALpropertyLegacy *fixed = FixProperties(properties, 2);
  ExpectLeadingWords(fixed, properties, 2);
  free(fixed);
}

}  // namespace
