/*
 * Forwards plugin calls to host functions found by name. Each wrapper holds a function-local
 * static pointer, which starts out null and is passed by reference to CachedEntry, so the lookup
 * fills it in place. The wrapper calls through the pointer only when the lookup gives one, so a
 * caller sees a missing entry point as an empty result or as no effect.
 */
#include "bridge/glue.h"

#include "bridge/entry_cache.h"

void REALRegisterClass(REALclassDefinition *definition) {
  static PluginRegisterClassProc proc;
  if (CachedEntry(proc, "PluginRegisterClass")) proc(definition);
}

void REALRegisterClassExtension(REALclassDefinition *definition) {
  // Shares its function type with REALRegisterClass but needs its own static, or whichever name
  // was looked up first would serve both.
  static PluginRegisterClassProc proc;
  if (CachedEntry(proc, "PluginRegisterClassExtension")) proc(definition);
}

REALobject REALnewInstance(const char *className) {
  static PluginNewInstanceProc proc;
  // The condition also assigns proc, so the call in the true branch uses the pointer just found.
  return CachedEntry(proc, "PluginNewInstance") ? proc(className) : nullptr;
}

void REALRaiseException(REALobject exception) {
  static RuntimeRaiseExceptionProc proc;
  // Without the entry point the exception is dropped and the caller simply carries on.
  if (CachedEntry(proc, "RuntimeRaiseException")) proc(exception);
}

void REALSetPropValueString(REALobject object, const char *property, REALstring value) {
  static REALSetPropValueStringProc proc;
  if (CachedEntry(proc, "REALSetPropValueString")) proc(object, property, value);
}

void REALSetPropValueInt32(REALobject object, const char *property, int32_t value) {
  static REALSetPropValueIntProc proc;
  // The host's name for this entry point has no 32 in it; the string must match what the resolver
  // knows, not the wrapper's name.
  if (CachedEntry(proc, "REALSetPropValueInt")) proc(object, property, value);
}

void REALUnlockObject(REALobject object) {
  static REALUnlockObjectProc proc;
  if (CachedEntry(proc, "REALUnlockObject")) proc(object);
}

REALstring originalREALBuildString(const char *bytes, int32_t byteCount) {
  static REALBuildStringProc proc;
  return CachedEntry(proc, "REALBuildString") ? proc(bytes, byteCount) : nullptr;
}

void REALSetStringEncoding(REALstring string, uint32_t encoding) {
  static REALSetStringEncodingProc proc;
  if (CachedEntry(proc, "REALSetStringEncoding")) proc(string, encoding);
}

uint32_t REALGetStringEncoding(REALstring string) {
  static REALGetStringEncodingProc proc;
  return CachedEntry(proc, "REALGetStringEncoding") ? proc(string) : 0;
}

void REALLockString(REALstring string) {
  static REALLockStringProc proc;
  if (CachedEntry(proc, "REALLockString")) proc(string);
}

void REALUnlockString(REALstring string) {
  static REALUnlockStringProc proc;
  if (CachedEntry(proc, "REALUnlockString")) proc(string);
}

REALstring REALConvertString(REALstring string, uint32_t encoding) {
  static REALConvertStringProc proc;
  return CachedEntry(proc, "REALConvertString") ? proc(string, encoding) : nullptr;
}

void REALYieldToRB() {
  static REALYieldToRBProc proc;
  if (CachedEntry(proc, "REALYieldToRB")) proc();
}

RBBoolean REALFSRefFromFolderItem(REALfolderItem item, FSRef *ref, HFSUniStr255 *leafName) {
  static REALFSRefFromFolderItemProc proc;
  // The 0 given without an entry point reads as failure to callers, which then leave ref and
  // leafName unused.
  return CachedEntry(proc, "REALFSRefFromFolderItem") ? proc(item, ref, leafName) : 0;
}

REALmemoryBlock REALNewMemoryBlockOriginal(int32_t size) {
  static newMemoryBlockProc proc;
  return CachedEntry(proc, "newMemoryBlock") ? proc(size) : nullptr;
}

void *REALMemoryBlockGetPtr(REALmemoryBlock block) {
  static memoryBlockGetPtrProc proc;
  return CachedEntry(proc, "memoryBlockGetPtr") ? proc(block) : nullptr;
}

bool REALMemoryBlockGetSize(REALmemoryBlock block, int32_t *size) {
  static memoryBlockGetSizeProc proc;
  // Returns before writing, so *size keeps its old value when the result is false; callers must
  // test the result first.
  if (!CachedEntry(proc, "memoryBlockGetSize")) return false;
  *size = proc(block);
  return true;
}

void *REALLoadFrameworkMethod(const char *declaration) {
  static REALLoadGlobalMethodProc pLoadGlobalMethod;
  // The first argument is always null here; only the declaration text selects the method.
  return CachedEntry(pLoadGlobalMethod, "REALLoadGlobalMethod") ? pLoadGlobalMethod(nullptr, declaration) : nullptr;
}
