// Host glue: one small function per host operation. Each looks its entry
// point up by name through gResolver on first use, keeps it in a cache of its
// own, and gives an empty result (nothing, nil, null, false or 0) while the
// host has no such entry point, asking again on the next call.
#pragma once

#include <stdint.h>

#include "bridge/host_state.h"
#include "file_manager.h"
#include "host_interface.h"

void REALRegisterClass(REALclassDefinition *definition);
void REALRegisterClassExtension(REALclassDefinition *definition);
REALobject REALnewInstance(const char *className);
void REALRaiseException(REALobject exception);
void REALSetPropValueString(REALobject object, const char *property, REALstring value);
void REALSetPropValueInt32(REALobject object, const char *property, int32_t value);
void REALUnlockObject(REALobject object);
REALstring originalREALBuildString(const char *bytes, int32_t byteCount);
void REALSetStringEncoding(REALstring string, uint32_t encoding);
uint32_t REALGetStringEncoding(REALstring string);
void REALLockString(REALstring string);
void REALUnlockString(REALstring string);
REALstring REALConvertString(REALstring string, uint32_t encoding);
void REALYieldToRB();
RBBoolean REALFSRefFromFolderItem(REALfolderItem item, FSRef *ref, HFSUniStr255 *leafName);
REALmemoryBlock REALNewMemoryBlockOriginal(int32_t size);
void *REALMemoryBlockGetPtr(REALmemoryBlock block);
// The size of a memoryblock's bytes; false when the host cannot tell.
bool REALMemoryBlockGetSize(REALmemoryBlock block, int32_t *size);
void *REALLoadFrameworkMethod(const char *declaration);
