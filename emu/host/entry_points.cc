// The entry points the resolver hands to the plugin. Each counts its call,
// checks its handles, and does its work on the active host; with no active
// host, or a handle of the wrong kind, it gives its empty result.
#include "entry_points.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unicode/ustring.h>

#include "calls.h"
#include "core.h"
#include "declaration.h"
#include "file_manager.h"
#include "text_encoding.h"

namespace hostemu::detail {
namespace {

using EP = EntryPoint;

// The byte a string-data record carries after its text when the host is told
// not to zero-terminate: anything but zero.
constexpr char kNotATerminator = '\xA5';

Core *Enter(EP ep) {
  Core *core = ActiveCore();
  if (core) core->CountCall(ep);
  return core;
}

// A handle from the plugin: null stays null; anything else must be live.
template <class T, class H>
bool Check(Core *core, H handle, T *(*as)(H), const char *entryPoint, T **out) {
  *out = nullptr;
  if (!handle) return true;
  *out = as(handle);
  if (!*out) core->Fault(std::string(entryPoint) + ": given a handle that is no live value of its kind");
  return *out != nullptr;
}

void RegisterPluginVersion(int32_t version) {
  if (Core *core = Enter(EP::RegisterPluginVersion)) core->DeclareVersion(version);
}

double REALGetRBVersion() {
  Core *core = Enter(EP::REALGetRBVersion);
  return core && core->options().version ? *core->options().version : 0.0;
}

void PluginRegisterClass(REALclassDefinition *definition) {
  if (Core *core = Enter(EP::PluginRegisterClass)) core->RegisterClass(definition);
}

void PluginRegisterClassExtension(REALclassDefinition *definition) {
  if (Core *core = Enter(EP::PluginRegisterClassExtension)) core->RegisterExtension(definition);
}

REALobject PluginNewInstance(const char *className) {
  Core *core = Enter(EP::PluginNewInstance);
  if (!core || core->ShouldFail(EP::PluginNewInstance) || !className) return nullptr;
  const ClassRecord *cls = core->FindClass(className);
  return cls ? reinterpret_cast<REALobject>(core->NewObject(cls)) : nullptr;
}

void SetPropValue(Core *core, REALobject object, const char *property, const Value &value, const char *entryPoint) {
  HostObject *o;
  if (!Check(core, object, AsObject, entryPoint, &o) || !o) return;
  std::string error = AssignProperty(*core, o, property ? property : "", value);
  if (!error.empty()) core->Diagnose(std::string(entryPoint) + ": " + error);
}

void REALSetPropValueString(REALobject object, const char *property, REALstring value) {
  Core *core = Enter(EP::REALSetPropValueString);
  if (!core) return;
  HostString *s;
  if (!Check(core, value, AsString, "REALSetPropValueString", &s)) return;
  SetPropValue(core, object, property, Value::Retain(Kind::String, s), "REALSetPropValueString");
}

void REALSetPropValueInt(REALobject object, const char *property, int32_t value) {
  if (Core *core = Enter(EP::REALSetPropValueInt)) {
    SetPropValue(core, object, property, Value::Integer(value), "REALSetPropValueInt");
  }
}

void RuntimeRaiseException(REALobject exception) {
  Core *core = Enter(EP::RuntimeRaiseException);
  HostObject *o;
  if (!core || !Check(core, exception, AsObject, "RuntimeRaiseException", &o) || !o) return;
  core->Raise(o);
}

// MemoryBlock and FolderItem are classes of the language as well, so their
// handles are objects to this entry point too.
void REALUnlockObject(REALobject object) {
  Core *core = Enter(EP::REALUnlockObject);
  if (!core || !object) return;
  if (HostObject *o = AsObject(object)) {
    core->ReleaseByPlugin(Kind::Object, o, "REALUnlockObject");
  } else if (HostBlock *b = AsBlock(reinterpret_cast<REALmemoryBlock>(object))) {
    core->ReleaseByPlugin(Kind::MemoryBlock, b, "REALUnlockObject");
  } else if (HostFolder *f = AsFolder(reinterpret_cast<REALfolderItem>(object))) {
    core->ReleaseByPlugin(Kind::FolderItem, f, "REALUnlockObject");
  } else {
    core->Fault("REALUnlockObject: given a handle that is no live object");
  }
}

REALstring REALBuildString(const char *bytes, int32_t byteCount) {
  Core *core = Enter(EP::REALBuildString);
  if (!core || core->ShouldFail(EP::REALBuildString)) return nullptr;
  // The host knows nothing of the bytes yet; the plugin states their encoding.
  return reinterpret_cast<REALstring>(core->NewString(bytes, byteCount, kREALTextEncodingUnknown));
}

void REALSetStringEncoding(REALstring string, uint32_t encoding) {
  Core *core = Enter(EP::REALSetStringEncoding);
  HostString *s;
  if (core && Check(core, string, AsString, "REALSetStringEncoding", &s) && s) s->encoding = encoding;
}

uint32_t REALGetStringEncoding(REALstring string) {
  Core *core = Enter(EP::REALGetStringEncoding);
  HostString *s;
  if (!core || !Check(core, string, AsString, "REALGetStringEncoding", &s) || !s) return 0;
  return s->encoding;
}

void REALLockString(REALstring string) {
  Core *core = Enter(EP::REALLockString);
  HostString *s;
  if (core && Check(core, string, AsString, "REALLockString", &s) && s) core->Lock(s);
}

void REALUnlockString(REALstring string) {
  Core *core = Enter(EP::REALUnlockString);
  HostString *s;
  if (core && Check(core, string, AsString, "REALUnlockString", &s) && s) core->Unlock(s);
}

REALstring REALConvertString(REALstring string, uint32_t encoding) {
  Core *core = Enter(EP::REALConvertString);
  HostString *s;
  if (!core || core->ShouldFail(EP::REALConvertString) || !Check(core, string, AsString, "REALConvertString", &s) ||
      !s) {
    return nullptr;
  }
  return reinterpret_cast<REALstring>(core->ConvertString(s, encoding));
}

RBBoolean PluginGetStringData(REALstring string, uint32_t encoding, REALstringData *record) {
  Core *core = Enter(EP::PluginGetStringData);
  HostString *s;
  if (!core || core->ShouldFail(EP::PluginGetStringData) || !Check(core, string, AsString, "PluginGetStringData", &s) ||
      !s || !record) {
    return false;
  }
  // Bytes asked for as they are stored are copied once, straight from the
  // string; others are converted first.
  std::string_view text(s->text(), static_cast<size_t>(s->length()));
  std::optional<std::string> converted;
  if (!SameBytes(s->encoding, encoding)) {
    converted = Transcode(text, s->encoding, encoding);
    if (!converted) return false;
    text = *converted;
  }
  char *copy = static_cast<char *>(core->memory().Allocate(text.size() + 1, false));
  if (!copy) return false;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = core->options().stringDataZeroTerminated ? '\0' : kNotATerminator;
  // A host without "PluginDisposeStringData" hands the block over: the
  // plugin releases it with free, and the host neither counts nor frees it.
  uint64_t id = core->options().withheld.count("PluginDisposeStringData") ? 0 : core->AddStringData(copy);
  record->data = copy;
  record->length = static_cast<int32_t>(text.size());
  record->encoding = encoding == kREALTextEncodingUnknown ? s->encoding : encoding;
  static_assert(sizeof record->hostPrivate >= sizeof id, "string-data id");
  std::memcpy(record->hostPrivate, &id, sizeof id);
  return true;
}

const char *StringGetCString(REALstring string) {
  Core *core = Enter(EP::StringGetCString);
  HostString *s;
  if (!core || !Check(core, string, AsString, "StringGetCString", &s) || !s) return "";
  return s->text();
}

int32_t LenB(REALstring string) {
  Core *core = ActiveCore();
  HostString *s;
  if (!core || !Check(core, string, AsString, "LenB", &s) || !s) return 0;
  return s->length();
}

// The host's own functions a plugin may load by declaration.
void *REALLoadGlobalMethod(const char *module, const char *declaration) {
  Core *core = Enter(EP::REALLoadGlobalMethod);
  if (!core || module || !declaration) return nullptr;
  std::optional<Signature> signature = ParseDeclaration(declaration, nullptr);
  if (signature && SameName(signature->name, "LenB") && signature->params.size() == 1 &&
      signature->params[0].type.kind == Kind::String && !signature->params[0].byRef &&
      signature->result.kind == Kind::Integer) {
    return reinterpret_cast<void *>(&LenB);
  }
  return nullptr;
}

void PluginDisposeStringData(REALstringData *record) {
  Core *core = Enter(EP::PluginDisposeStringData);
  if (!core) return;
  uint64_t id = 0;
  if (record) std::memcpy(&id, record->hostPrivate, sizeof id);
  if (!record || !core->RemoveStringData(id, record->data)) {
    core->Fault(
        "PluginDisposeStringData: given a record that \"PluginGetStringData\" did not fill, "
        "or one disposed of already");
    return;
  }
  core->memory().Free(const_cast<void *>(record->data));
}

void REALYieldToRB() {
  if (Core *core = Enter(EP::REALYieldToRB)) core->Yield();
}

// With no name wanted: the item's own reference, which needs the item to
// exist. With a name: the parent folder's reference and the item's last path
// component, which need only the parent to exist.
RBBoolean REALFSRefFromFolderItem(REALfolderItem item, FSRef *ref, HFSUniStr255 *leafName) {
  Core *core = Enter(EP::REALFSRefFromFolderItem);
  HostFolder *f;
  if (!core || core->ShouldFail(EP::REALFSRefFromFolderItem) ||
      !Check(core, item, AsFolder, "REALFSRefFromFolderItem", &f) || !f || !ref) {
    return false;
  }
  std::string path = f->path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!leafName) return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), ref, nullptr) == noErr;
  size_t slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (leaf.empty()) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  u_strFromUTF8(reinterpret_cast<UChar *>(leafName->unicode), 255, &units, leaf.data(),
                static_cast<int32_t>(leaf.size()), &status);
  if (U_FAILURE(status) || units > 255) return false;
  if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(parent.c_str()), ref, nullptr) != noErr) return false;
  leafName->length = static_cast<UInt16>(units);
  return true;
}

REALmemoryBlock newMemoryBlock(int32_t size) {
  Core *core = Enter(EP::newMemoryBlock);
  if (!core || core->ShouldFail(EP::newMemoryBlock)) return nullptr;
  return reinterpret_cast<REALmemoryBlock>(core->NewBlock(size));
}

void *memoryBlockGetPtr(REALmemoryBlock block) {
  Core *core = Enter(EP::memoryBlockGetPtr);
  HostBlock *b;
  if (!core || core->ShouldFail(EP::memoryBlockGetPtr) || !Check(core, block, AsBlock, "memoryBlockGetPtr", &b) || !b) {
    return nullptr;
  }
  return b->bytes();
}

int32_t memoryBlockGetSize(REALmemoryBlock block) {
  Core *core = Enter(EP::memoryBlockGetSize);
  HostBlock *b;
  if (!core || !Check(core, block, AsBlock, "memoryBlockGetSize", &b) || !b) return 0;
  return b->size;
}

struct Entry {
  const char *name;
  void *function;
  bool failable;
};

// In the order of EntryPoint.
const Entry kEntries[] = {
#define HOST_ENTRY_POINT_ENTRY(name, signature, failable) {#name, reinterpret_cast<void *>(&name), failable},
    HOST_ENTRY_POINTS(HOST_ENTRY_POINT_ENTRY)
#undef HOST_ENTRY_POINT_ENTRY
};

// The signatures the plugin calls them by.
#define HOST_ENTRY_POINT_SIGNATURE(name, signature, failable) \
  static_assert(std::is_same_v<decltype(&name), signature>, #name);
HOST_ENTRY_POINTS(HOST_ENTRY_POINT_SIGNATURE)
#undef HOST_ENTRY_POINT_SIGNATURE
// LenB is no entry point: REALLoadGlobalMethod hands it out for its declaration.
static_assert(std::is_same_v<decltype(&LenB), REALLenBProc>);

}  // namespace

std::optional<EntryPoint> EntryPointByName(std::string_view name) {
  for (size_t i = 0; i < kEntryPointCount; ++i) {
    if (name == kEntries[i].name) return static_cast<EntryPoint>(i);
  }
  return std::nullopt;
}

void *EntryPointFunction(EntryPoint ep) { return kEntries[static_cast<size_t>(ep)].function; }

bool Failable(EntryPoint ep) { return kEntries[static_cast<size_t>(ep)].failable; }

const char *FailableEntryPoint(size_t index) {
  for (const Entry &entry : kEntries) {
    if (entry.failable && index-- == 0) return entry.name;
  }
  return nullptr;
}

}  // namespace hostemu::detail
