// The host's plugin interface: opaque handles, the records through which a
// plugin describes its classes, the string records a plugin may read, and the
// signatures of the host entry points that the resolver hands out by name.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define REAL_EXTERN_C extern "C"
#else
#define REAL_EXTERN_C
#endif

typedef struct REALobjectStruct *REALobject;
typedef struct REALstringStruct *REALstring;
typedef struct REALmemoryBlockStruct *REALmemoryBlock;
typedef struct REALfolderItemStruct *REALfolderItem;

// A host Boolean: one signed byte, any non-zero value is true.
typedef int8_t RBBoolean;

// Any plugin function named in a class record; the host calls it with the
// signature parsed from the member's declaration.
typedef void (*REALproc)(void);

// A getter or setter word of -1 asks for the host's standard accessor, which
// reads or writes the value at the parameter's byte offset in the instance data.
#define REALstandardGetter ((REALproc)(intptr_t)-1)
#define REALstandardSetter ((REALproc)(intptr_t)-1)

// Text encodings (Mac OS text-encoding numbers).
enum {
  kREALTextEncodingMacRoman = 0,
  kREALTextEncodingASCII = 0x0600,
  kREALTextEncodingUTF8 = 0x08000100,
  kREALTextEncodingUnknown = 0xFFFF,
};

// The host string-data record filled by "PluginGetStringData".
typedef struct REALstringData {
  const void *data;
  int32_t length;
  uint32_t encoding;
  uint8_t hostPrivate[8];
} REALstringData;

// The head of the host's string record, which plugins read directly on older
// hosts while they hold a lock on the string: the text begins one byte after
// `storage` and is `length` bytes long.
typedef struct REALstringRecord {
  uint32_t hostPrivate0;
  const char *storage;
  uint32_t hostPrivate8;
  int32_t length;
} REALstringRecord;

// Property entry of a class record.
typedef struct REALproperty {
  const char *group;
  const char *name;
  const char *type;
  uint32_t flags;
  REALproc getter;
  REALproc setter;
  int32_t param;
  uintptr_t reserved7;
  uintptr_t reserved8;
  uintptr_t reserved9;
  uintptr_t reserved10;
  uintptr_t reserved11;
} REALproperty;

// Method entry of a class record (instance, shared and extension methods).
typedef struct REALmethodDefinition {
  REALproc function;
  REALproc reserved1;
  const char *declaration;
  uint32_t flags;
  uintptr_t reserved4;
  uintptr_t reserved5;
} REALmethodDefinition;

typedef struct REALevent {
  const char *declaration;
  void *link;
  uintptr_t reserved2;
  uintptr_t reserved3;
} REALevent;

typedef struct REALconstant {
  const char *declaration;
  uintptr_t reserved1;
  uintptr_t reserved2;
  uintptr_t reserved3;
  uintptr_t reserved4;
} REALconstant;

// The class-definition record in the layout of interface versions 10 to 12.
typedef struct REALclassDefinition {
  uint32_t version;
  const char *name;
  const char *superName;
  uint32_t dataSize;
  uint32_t dataOffset;  // written by the host at registration
  void (*constructor)(REALobject instance);
  void (*destructor)(REALobject instance);
  REALproperty *properties;
  uint32_t propertyCount;
  REALmethodDefinition *methods;
  uint32_t methodCount;
  REALevent *events;
  uint32_t eventCount;
  uintptr_t reserved13;
  uintptr_t reserved14;
  uintptr_t reserved15;
  uintptr_t reserved16;
  uintptr_t reserved17;
  REALconstant *constants;
  uint32_t constantCount;
  uint32_t flags;
  REALproperty *sharedProperties;
  uint32_t sharedPropertyCount;
  REALmethodDefinition *sharedMethods;
  uint32_t sharedMethodCount;
  uintptr_t reserved25;
  uintptr_t reserved26;
  uintptr_t reserved27;
  uintptr_t reserved28;
} REALclassDefinition;

// The layouts of interface version 9: each entry is the leading fields of its
// current counterpart, and the record is the first 25 fields of the current one.
typedef struct REALpropertyLegacy {
  const char *group;
  const char *name;
  const char *type;
  uint32_t flags;
  REALproc getter;
  REALproc setter;
  int32_t param;
  uintptr_t reserved7;
  uintptr_t reserved8;
  uintptr_t reserved9;
} REALpropertyLegacy;

typedef struct REALmethodDefinitionLegacy {
  REALproc function;
  REALproc reserved1;
  const char *declaration;
  uint32_t flags;
} REALmethodDefinitionLegacy;

typedef struct REALeventLegacy {
  const char *declaration;
  void *link;
} REALeventLegacy;

typedef struct REALconstantLegacy {
  const char *declaration;
  uintptr_t reserved1;
  uintptr_t reserved2;
} REALconstantLegacy;

typedef struct REALclassDefinitionLegacy {
  uint32_t version;
  const char *name;
  const char *superName;
  uint32_t dataSize;
  uint32_t dataOffset;
  void (*constructor)(REALobject instance);
  void (*destructor)(REALobject instance);
  REALpropertyLegacy *properties;
  uint32_t propertyCount;
  REALmethodDefinitionLegacy *methods;
  uint32_t methodCount;
  REALeventLegacy *events;
  uint32_t eventCount;
  uintptr_t reserved13;
  uintptr_t reserved14;
  uintptr_t reserved15;
  uintptr_t reserved16;
  uintptr_t reserved17;
  REALconstantLegacy *constants;
  uint32_t constantCount;
  uint32_t flags;
  REALpropertyLegacy *sharedProperties;
  uint32_t sharedPropertyCount;
  REALmethodDefinitionLegacy *sharedMethods;
  uint32_t sharedMethodCount;
} REALclassDefinitionLegacy;

static_assert(offsetof(REALclassDefinitionLegacy, sharedMethodCount) ==
                  offsetof(REALclassDefinition, sharedMethodCount),
              "the legacy record is a prefix of the current one");

// The resolver handed to REALPluginMain: an entry point's address by name, or
// null when the host has none of that name.
typedef void *(*REALResolver)(const char *entryName);

// REALPluginMain, the one function a plugin exports.
typedef void (*REALPluginMainProc)(REALResolver resolver);

// Signatures of the host entry points, by their resolver names.
typedef void (*RegisterPluginVersionProc)(int32_t version);  // "RegisterPluginVersion"
typedef double (*REALGetRBVersionProc)(void);                // "REALGetRBVersion"
typedef void (*PluginRegisterClassProc)(
    REALclassDefinition *definition);  // "PluginRegisterClass", "PluginRegisterClassExtension"
typedef REALobject (*PluginNewInstanceProc)(const char *className);  // "PluginNewInstance"
typedef void (*REALSetPropValueStringProc)(REALobject object, const char *property,
                                           REALstring value);  // "REALSetPropValueString"
typedef void (*REALSetPropValueIntProc)(REALobject object, const char *property,
                                        int32_t value);                             // "REALSetPropValueInt"
typedef void (*RuntimeRaiseExceptionProc)(REALobject exception);                    // "RuntimeRaiseException"
typedef void (*REALUnlockObjectProc)(REALobject object);                            // "REALUnlockObject"
typedef REALstring (*REALBuildStringProc)(const char *bytes, int32_t byteCount);    // "REALBuildString"
typedef void (*REALSetStringEncodingProc)(REALstring string, uint32_t encoding);    // "REALSetStringEncoding"
typedef uint32_t (*REALGetStringEncodingProc)(REALstring string);                   // "REALGetStringEncoding"
typedef void (*REALLockStringProc)(REALstring string);                              // "REALLockString"
typedef void (*REALUnlockStringProc)(REALstring string);                            // "REALUnlockString"
typedef REALstring (*REALConvertStringProc)(REALstring string, uint32_t encoding);  // "REALConvertString"
typedef RBBoolean (*PluginGetStringDataProc)(REALstring string, uint32_t encoding,
                                             REALstringData *record);  // "PluginGetStringData"
typedef const char *(*StringGetCStringProc)(REALstring string);        // "StringGetCString"
typedef int32_t (*REALLenBProc)(REALstring string);                    // what "REALLoadGlobalMethod" gives for LenB
typedef void *(*REALLoadGlobalMethodProc)(const char *module, const char *declaration);  // "REALLoadGlobalMethod"
typedef void (*PluginDisposeStringDataProc)(REALstringData *record);                     // "PluginDisposeStringData"
typedef void (*REALYieldToRBProc)(void);                                                 // "REALYieldToRB"
struct FSRef;
struct HFSUniStr255;
typedef RBBoolean (*REALFSRefFromFolderItemProc)(REALfolderItem item, struct FSRef *ref,
                                                 struct HFSUniStr255 *leafName);  // "REALFSRefFromFolderItem"
typedef REALmemoryBlock (*newMemoryBlockProc)(int32_t size);                      // "newMemoryBlock"
typedef void *(*memoryBlockGetPtrProc)(REALmemoryBlock block);                    // "memoryBlockGetPtr"
typedef int32_t (*memoryBlockGetSizeProc)(REALmemoryBlock block);                 // "memoryBlockGetSize"
