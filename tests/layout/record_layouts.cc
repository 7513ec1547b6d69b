// The size, alignment and member offsets of every record that crosses the
// plugin's boundary: the File Manager's, CoreFoundation's and the host's
// (the instance data's one fixed offset is asserted where it is declared).
// Compiled in the i386 build (Linux i386) and by the suite for Darwin i386, so
// a record that differs on either ABI from what the Mac's File Manager and
// host use fails the build or the test.
#include <stddef.h>

#include "core_foundation.h"
#include "file_manager.h"
#include "host_interface.h"

// Two macros turn each record into compile-time assertions, first its size and alignment and then
// the offset of each member, so compiling for a target is the whole check and nothing runs.
// Scalars come first, because the record offsets below are counted from pointers and indexes of
// four bytes. The File Manager's records follow, aligned to two bytes or one, then
// CoreFoundation's range, then the host's records, aligned to four. The legacy forms at the end
// repeat the leading members of the current ones at the same offsets and stop earlier. A change to
// a member in a header fails here until its row agrees.
#define RECORD(type, size, align)                       \
  static_assert(sizeof(type) == (size), #type " size"); \
  static_assert(alignof(type) == (align), #type " alignment")
// The message joins both names, as in "UTCDateTime.lowSeconds". Only the start of a member is
// compared: its width shows through where the next member starts or the record ends, so each
// record lists its members in order.
#define FIELD(type, member, offset) static_assert(offsetof(type, member) == (offset), #type "." #member)

// Scalars whose C++ type differs between the two (long against int) but whose
// size must not.
static_assert(sizeof(void *) == 4, "pointers");
// CFRange below rests on this: two indexes of four bytes put length at 4 and make the record 8
// bytes.
static_assert(sizeof(CFIndex) == 4, "CFIndex");
static_assert(sizeof(CFStringNormalizationForm) == 4, "CFStringNormalizationForm");
// Counts and pointer-sized integers share the pointer's width, so none of them moves the members
// after it.
static_assert(sizeof(size_t) == 4 && sizeof(uintptr_t) == 4, "size_t, uintptr_t");
static_assert(sizeof(RBBoolean) == 1 && sizeof(Boolean) == 1, "Booleans");

// Alignment 1 means the record may start at any address and adds no padding to a record that holds
// it.
RECORD(FSRef, 80, 1);
FIELD(FSRef, hidden, 0);

// A two-byte length and 255 UTF-16 units of two bytes each: 2 + 255 * 2 = 512.
RECORD(HFSUniStr255, 512, 2);
FIELD(HFSUniStr255, length, 0);
FIELD(HFSUniStr255, unicode, 2);

// Two-byte alignment keeps this at 2 + 4 + 2 = 8 bytes. With natural alignment lowSeconds would
// move to 4 and the record would grow to 12, shifting every date in FSCatalogInfo.
RECORD(UTCDateTime, 8, 2);
FIELD(UTCDateTime, highSeconds, 0);
FIELD(UTCDateTime, lowSeconds, 2);
FIELD(UTCDateTime, fraction, 6);

// The four-byte type and creator would normally raise the alignment to 4. The offsets would stay
// the same, so only the alignment assertion notices lost packing here.
RECORD(FileInfo, 16, 2);
FIELD(FileInfo, fileType, 0);
FIELD(FileInfo, fileCreator, 4);
FIELD(FileInfo, finderFlags, 8);
FIELD(FileInfo, locationV, 10);
FIELD(FileInfo, locationH, 12);
FIELD(FileInfo, reservedField, 14);

RECORD(FSCatalogInfo, 144, 2);
FIELD(FSCatalogInfo, nodeFlags, 0);
FIELD(FSCatalogInfo, volume, 2);
FIELD(FSCatalogInfo, parentDirID, 4);
FIELD(FSCatalogInfo, nodeID, 8);
// Four single bytes, at 12 to 15, fill the space before the dates.
FIELD(FSCatalogInfo, sharingFlags, 12);
FIELD(FSCatalogInfo, userPrivileges, 13);
FIELD(FSCatalogInfo, reserved1, 14);
FIELD(FSCatalogInfo, reserved2, 15);
// Five dates of 8 bytes run from here to 56, where the permissions start: 16 + 5 * 8 = 56.
FIELD(FSCatalogInfo, createDate, 16);
FIELD(FSCatalogInfo, contentModDate, 24);
FIELD(FSCatalogInfo, attributeModDate, 32);
FIELD(FSCatalogInfo, accessDate, 40);
FIELD(FSCatalogInfo, backupDate, 48);
FIELD(FSCatalogInfo, permissions, 56);
FIELD(FSCatalogInfo, finderInfo, 72);
FIELD(FSCatalogInfo, extFinderInfo, 88);
// The four fork sizes are 64-bit, 8 bytes apart, and end at 136. Their offsets are multiples of 8,
// so only the record's alignment of 2 shows that it is packed.
FIELD(FSCatalogInfo, dataLogicalSize, 104);
FIELD(FSCatalogInfo, dataPhysicalSize, 112);
FIELD(FSCatalogInfo, rsrcLogicalSize, 120);
FIELD(FSCatalogInfo, rsrcPhysicalSize, 128);
FIELD(FSCatalogInfo, valence, 136);
FIELD(FSCatalogInfo, textEncodingHint, 140);

// The flags and permissions take one byte each, which leaves volume at 2 without padding.
RECORD(FSForkInfo, 48, 2);
FIELD(FSForkInfo, flags, 0);
FIELD(FSForkInfo, permissions, 1);
FIELD(FSForkInfo, volume, 2);
FIELD(FSForkInfo, reserved2, 4);
FIELD(FSForkInfo, nodeID, 8);
FIELD(FSForkInfo, forkID, 12);
FIELD(FSForkInfo, currentPosition, 16);
FIELD(FSForkInfo, logicalEOF, 24);
FIELD(FSForkInfo, physicalEOF, 32);
// The last member takes the remaining 8 bytes, from 40 to 48.
FIELD(FSForkInfo, process, 40);

// After the four-byte initialize, priv fills 12 bytes. FSForkIOParam embeds this record, so a
// change of size here moves that record's tail as well.
RECORD(CatPositionRec, 16, 2);
FIELD(CatPositionRec, initialize, 0);
FIELD(CatPositionRec, priv, 4);

// Packing matters most in this record: several wide members start at offsets that are not
// multiples of four, and without two-byte packing everything after the first of them would shift.
RECORD(FSForkIOParam, 92, 2);
FIELD(FSForkIOParam, qLink, 0);
FIELD(FSForkIOParam, qType, 4);
FIELD(FSForkIOParam, ioTrap, 6);
FIELD(FSForkIOParam, ioCmdAddr, 8);
FIELD(FSForkIOParam, ioCompletion, 12);
FIELD(FSForkIOParam, ioResult, 16);
// Follows the two-byte ioResult directly. Four-byte alignment would push it to 20.
FIELD(FSForkIOParam, reserved1, 18);
FIELD(FSForkIOParam, reserved2, 22);
FIELD(FSForkIOParam, forkRefNum, 24);
FIELD(FSForkIOParam, reserved3, 26);
FIELD(FSForkIOParam, reserved4, 27);
FIELD(FSForkIOParam, ref, 28);
FIELD(FSForkIOParam, buffer, 32);
FIELD(FSForkIOParam, requestCount, 36);
FIELD(FSForkIOParam, actualCount, 40);
FIELD(FSForkIOParam, positionMode, 44);
// A 64-bit offset at 46, straight after the two-byte positionMode, ending at 54. Aligned to four
// it would start at 48.
FIELD(FSForkIOParam, positionOffset, 46);
FIELD(FSForkIOParam, allocationFlags, 54);
FIELD(FSForkIOParam, allocationAmount, 56);
FIELD(FSForkIOParam, forkNameLength, 64);
FIELD(FSForkIOParam, forkName, 68);
// Holds a whole CatPositionRec, not a pointer to one: 72 + 16 = 88, where outForkName starts.
FIELD(FSForkIOParam, forkIterator, 72);
FIELD(FSForkIOParam, outForkName, 88);

RECORD(CFRange, 8, 4);
FIELD(CFRange, location, 0);
FIELD(CFRange, length, 4);

// The length is at 4 here but at 12 in REALstringRecord, so the two string records cannot stand in
// for each other.
RECORD(REALstringData, 20, 4);
FIELD(REALstringData, data, 0);
FIELD(REALstringData, length, 4);
FIELD(REALstringData, encoding, 8);
FIELD(REALstringData, hostPrivate, 12);

RECORD(REALstringRecord, 16, 4);
FIELD(REALstringRecord, hostPrivate0, 0);
FIELD(REALstringRecord, storage, 4);
FIELD(REALstringRecord, hostPrivate8, 8);
FIELD(REALstringRecord, length, 12);

// Twelve slots of four bytes. In the host's definition records the number in a reserved name is
// the slot's index: reserved7 is at 7 * 4 = 28.
RECORD(REALproperty, 48, 4);
FIELD(REALproperty, group, 0);
FIELD(REALproperty, name, 4);
FIELD(REALproperty, type, 8);
FIELD(REALproperty, flags, 12);
FIELD(REALproperty, getter, 16);
FIELD(REALproperty, setter, 20);
FIELD(REALproperty, param, 24);
FIELD(REALproperty, reserved7, 28);
FIELD(REALproperty, reserved8, 32);
FIELD(REALproperty, reserved9, 36);
FIELD(REALproperty, reserved10, 40);
FIELD(REALproperty, reserved11, 44);

// Six slots, two more than the legacy form. An array of definitions steps by this size, so the
// right offsets with the wrong size would still misplace the second entry.
RECORD(REALmethodDefinition, 24, 4);
FIELD(REALmethodDefinition, function, 0);
FIELD(REALmethodDefinition, reserved1, 4);
FIELD(REALmethodDefinition, declaration, 8);
FIELD(REALmethodDefinition, flags, 12);
FIELD(REALmethodDefinition, reserved4, 16);
FIELD(REALmethodDefinition, reserved5, 20);

RECORD(REALevent, 16, 4);
FIELD(REALevent, declaration, 0);
FIELD(REALevent, link, 4);
FIELD(REALevent, reserved2, 8);
FIELD(REALevent, reserved3, 12);

// Five slots, of which the declaration is the only one not reserved.
RECORD(REALconstant, 20, 4);
FIELD(REALconstant, declaration, 0);
FIELD(REALconstant, reserved1, 4);
FIELD(REALconstant, reserved2, 8);
FIELD(REALconstant, reserved3, 12);
FIELD(REALconstant, reserved4, 16);

// Twenty-nine slots: 29 * 4 = 116. The tables of properties, methods, events and constants are
// each a member followed by its count, and the shared ones keep the same pairing.
RECORD(REALclassDefinition, 116, 4);
FIELD(REALclassDefinition, version, 0);
FIELD(REALclassDefinition, name, 4);
FIELD(REALclassDefinition, superName, 8);
FIELD(REALclassDefinition, dataSize, 12);
FIELD(REALclassDefinition, dataOffset, 16);
FIELD(REALclassDefinition, constructor, 20);
FIELD(REALclassDefinition, destructor, 24);
FIELD(REALclassDefinition, properties, 28);
FIELD(REALclassDefinition, propertyCount, 32);
FIELD(REALclassDefinition, methods, 36);
FIELD(REALclassDefinition, methodCount, 40);
FIELD(REALclassDefinition, events, 44);
FIELD(REALclassDefinition, eventCount, 48);
FIELD(REALclassDefinition, reserved13, 52);
FIELD(REALclassDefinition, reserved14, 56);
FIELD(REALclassDefinition, reserved15, 60);
FIELD(REALclassDefinition, reserved16, 64);
FIELD(REALclassDefinition, reserved17, 68);
FIELD(REALclassDefinition, constants, 72);
FIELD(REALclassDefinition, constantCount, 76);
FIELD(REALclassDefinition, flags, 80);
FIELD(REALclassDefinition, sharedProperties, 84);
FIELD(REALclassDefinition, sharedPropertyCount, 88);
FIELD(REALclassDefinition, sharedMethods, 92);
FIELD(REALclassDefinition, sharedMethodCount, 96);
// The four slots from here on are what the current form adds to the legacy one, which ends at 100.
FIELD(REALclassDefinition, reserved25, 100);
FIELD(REALclassDefinition, reserved26, 104);
FIELD(REALclassDefinition, reserved27, 108);
FIELD(REALclassDefinition, reserved28, 112);

// Ten slots, without reserved10 and reserved11. The second entry of an array of these starts at
// 40, not 48, so current and legacy arrays cannot be read as each other.
RECORD(REALpropertyLegacy, 40, 4);
FIELD(REALpropertyLegacy, group, 0);
FIELD(REALpropertyLegacy, name, 4);
FIELD(REALpropertyLegacy, type, 8);
FIELD(REALpropertyLegacy, flags, 12);
FIELD(REALpropertyLegacy, getter, 16);
FIELD(REALpropertyLegacy, setter, 20);
FIELD(REALpropertyLegacy, param, 24);
FIELD(REALpropertyLegacy, reserved7, 28);
FIELD(REALpropertyLegacy, reserved8, 32);
FIELD(REALpropertyLegacy, reserved9, 36);

RECORD(REALmethodDefinitionLegacy, 16, 4);
FIELD(REALmethodDefinitionLegacy, function, 0);
FIELD(REALmethodDefinitionLegacy, reserved1, 4);
FIELD(REALmethodDefinitionLegacy, declaration, 8);
FIELD(REALmethodDefinitionLegacy, flags, 12);

RECORD(REALeventLegacy, 8, 4);
FIELD(REALeventLegacy, declaration, 0);
FIELD(REALeventLegacy, link, 4);

RECORD(REALconstantLegacy, 12, 4);
FIELD(REALconstantLegacy, declaration, 0);
FIELD(REALconstantLegacy, reserved1, 4);
FIELD(REALconstantLegacy, reserved2, 8);

// Twenty-five slots, ending after sharedMethodCount: 96 + 4 = 100. The shared members keep their
// offsets, but a read of reserved25 or beyond would run past the end of this record.
RECORD(REALclassDefinitionLegacy, 100, 4);
FIELD(REALclassDefinitionLegacy, version, 0);
FIELD(REALclassDefinitionLegacy, name, 4);
FIELD(REALclassDefinitionLegacy, superName, 8);
FIELD(REALclassDefinitionLegacy, dataSize, 12);
FIELD(REALclassDefinitionLegacy, dataOffset, 16);
FIELD(REALclassDefinitionLegacy, constructor, 20);
FIELD(REALclassDefinitionLegacy, destructor, 24);
FIELD(REALclassDefinitionLegacy, properties, 28);
FIELD(REALclassDefinitionLegacy, propertyCount, 32);
FIELD(REALclassDefinitionLegacy, methods, 36);
FIELD(REALclassDefinitionLegacy, methodCount, 40);
FIELD(REALclassDefinitionLegacy, events, 44);
FIELD(REALclassDefinitionLegacy, eventCount, 48);
FIELD(REALclassDefinitionLegacy, reserved13, 52);
FIELD(REALclassDefinitionLegacy, reserved14, 56);
FIELD(REALclassDefinitionLegacy, reserved15, 60);
FIELD(REALclassDefinitionLegacy, reserved16, 64);
FIELD(REALclassDefinitionLegacy, reserved17, 68);
FIELD(REALclassDefinitionLegacy, constants, 72);
FIELD(REALclassDefinitionLegacy, constantCount, 76);
FIELD(REALclassDefinitionLegacy, flags, 80);
FIELD(REALclassDefinitionLegacy, sharedProperties, 84);
FIELD(REALclassDefinitionLegacy, sharedPropertyCount, 88);
FIELD(REALclassDefinitionLegacy, sharedMethods, 92);
FIELD(REALclassDefinitionLegacy, sharedMethodCount, 96);
