// The state of the active host: what the plugin registered, what is alive,
// the counters and the fault controls. The entry points the plugin resolves
// are plain C functions; they reach this through ActiveCore().
#pragma once

#include <ffi.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "block_memory.h"
#include "entry_points.h"
#include "handles.h"
#include "host.h"
#include "plugin_image.h"

namespace hostemu::detail {

// A plugin function prepared for libffi with the signature of its declaration.
struct Callable {
  const MethodInfo *method = nullptr;
  bool takesReceiver = false;  // instance and extension methods
  std::vector<ffi_type *> argTypes;
  ffi_cif cif{};
};

struct PropertyRecord {
  const PropertyInfo *info = nullptr;
  bool standardGetter = false;
  bool standardSetter = false;
  ffi_type *getterArgs[2] = {};
  ffi_type *setterArgs[3] = {};
  ffi_cif getterCif{};
  ffi_cif setterCif{};
};

struct ClassRecord {
  ClassInfo info;
  const ClassRecord *super = nullptr;
  void (*constructor)(REALobject) = nullptr;
  void (*destructor)(REALobject) = nullptr;
  uint32_t instanceSize = kObjectHeaderSize;
  // Parallel to info.properties, info.methods and info.sharedMethods; filled
  // once the record has its final place, since libffi keeps pointers into them.
  std::vector<PropertyRecord> properties;
  std::vector<Callable> methods;
  std::vector<Callable> sharedMethods;

  bool IsA(const ClassRecord *other) const {
    for (const ClassRecord *c = this; c; c = c->super) {
      if (c == other) return true;
    }
    return false;
  }
};

// Methods a plugin added to a host class.
struct ExtensionRecord {
  std::string hostClass;  // as the host spells it: "FolderItem", or a class's name
  std::vector<MethodInfo> methods;
  std::vector<Callable> callables;
};

// The overloads of one member name in one scope (a class's instance or
// shared methods, or a host class's extensions), found once per registration.
using Overloads = std::vector<const Callable *>;
struct OverloadKey {
  const void *scope;
  std::string name;
};
struct OverloadProbe {
  const void *scope;
  std::string_view name;
};
// Names compare without regard to case, as the language compares them.
struct OverloadHash {
  using is_transparent = void;
  size_t operator()(const OverloadKey &k) const { return Hash(k.scope, k.name); }
  size_t operator()(const OverloadProbe &k) const { return Hash(k.scope, k.name); }
  static size_t Hash(const void *scope, std::string_view name);
};
struct OverloadEqual {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A &a, const B &b) const {
    return a.scope == b.scope && Same(a.name, b.name);
  }
  static bool Same(std::string_view a, std::string_view b);
};

// Pass through ShouldFail to make an entry point fail on chosen calls.
struct FailPlan {
  int skip = 0;
  int count = 0;
};

class Core {
 public:
  explicit Core(HostOptions options);
  ~Core();
  Core(const Core &) = delete;
  Core &operator=(const Core &) = delete;

  const HostOptions &options() const { return options_; }
  // The bytes of memoryblocks, strings and string data.
  BlockMemory &memory() { return memory_; }
  uint64_t serial() const { return serial_; }

  // Diagnostics are what a host tells a plugin developer; faults are fatal
  // misuses of the host, printed at once.
  void Diagnose(std::string message);
  void Fault(std::string message);
  const std::vector<std::string> &diagnostics() const { return diagnostics_; }
  const std::vector<std::string> &faults() const { return faults_; }

  // Entry-point counters and fault injection.
  void CountLookup(const char *name) { ++lookups_[name]; }
  int lookups(std::string_view name) const;
  void CountCall(EntryPoint ep) { ++calls_[static_cast<size_t>(ep)]; }
  int calls(EntryPoint ep) const { return calls_[static_cast<size_t>(ep)]; }
  void PlanFailure(EntryPoint ep, int skip, int count) { failures_[static_cast<size_t>(ep)] = {skip, count}; }
  bool ShouldFail(EntryPoint ep);

  // Strings. New strings carry one reference for their maker.
  HostString *NewString(const char *bytes, int32_t length, uint32_t encoding);
  void FreeString(HostString *s);  // its storage and record, whatever its references
  HostString *ConvertString(const HostString *source, uint32_t encoding);  // null: not possible
  void Release(HostString *s);
  void Lock(HostString *s);
  void Unlock(HostString *s);  // a lock first, when it has one; always a reference

  // String-data records filled for the plugin: the id goes in hostPrivate.
  uint64_t AddStringData(const void *bytes);
  bool RemoveStringData(uint64_t id, const void *bytes);  // false: never filled, or already disposed

  HostBlock *NewBlock(int32_t size);  // null for a negative size or no memory
  void Release(HostBlock *b);
  void FreeBlock(HostBlock *b);  // its bytes and record, whatever its references
  HostFolder *NewFolder(std::string path);
  void Release(HostFolder *f);

  // Instances: the constructors run, superclass first, before this returns.
  HostObject *NewObject(const ClassRecord *cls);
  void Release(HostObject *o);  // destructors run, subclass first, when the last reference goes

  // References by kind. Values count theirs apart, so that a plugin that
  // releases a reference it never had is caught before it frees a value.
  bool Valid(Kind kind, void *handle) const;
  void Retain(Kind kind, void *handle);
  void Release(Kind kind, void *handle);
  bool AdoptByValue(Kind kind, void *handle);  // false (and a fault): no such live handle
  bool RetainByValue(Kind kind, void *handle);
  void ReleaseByValue(Kind kind, void *handle);
  bool ReleaseByPlugin(Kind kind, void *handle, const char *entryPoint);

  // Registration.
  void DeclareVersion(int32_t version) { declaredVersion_ = version; }
  int declaredVersion() const { return declaredVersion_; }
  void RegisterClass(REALclassDefinition *definition);
  void RegisterExtension(REALclassDefinition *definition);
  const ClassRecord *FindClass(std::string_view name) const;
  std::vector<const ExtensionRecord *> Extensions(std::string_view hostClass) const;
  const ClassRecord *runtimeException() const { return runtimeException_; }
  std::shared_ptr<const Overloads> CachedOverloads(const void *scope, std::string_view name) const;
  std::shared_ptr<const Overloads> CacheOverloads(const void *scope, std::string_view name, Overloads overloads);

  // The data of one class level of an instance.
  static uint8_t *Data(HostObject *o, const ClassRecord *level) {
    return reinterpret_cast<uint8_t *>(o) + level->info.dataOffset;
  }
  // A property by name in a class chain, with the class that declares it.
  const PropertyRecord *FindProperty(const ClassRecord *cls, std::string_view name, const ClassRecord **owner) const;

  // The host's standard accessor: the value at the property's parameter
  // offset in the data of the class that declares it.
  Value ReadStandard(HostObject *o, const ClassRecord *owner, const PropertyInfo &p);
  void WriteStandard(HostObject *o, const ClassRecord *owner, const PropertyInfo &p, const Value &v);

  // Exceptions raised by the plugin during the current call.
  void Raise(HostObject *exception);  // takes a reference of its own
  HostObject *TakePending();          // hands the reference over
  void RestorePending(HostObject *exception) { pending_ = exception; }

  // Yield.
  void Yield();
  int yields() const { return yields_; }
  void SetYieldHook(std::function<void()> hook) { yieldHook_ = std::move(hook); }

  Accounting Live() const;

  PluginImage &plugin() { return plugin_; }

 private:
  void RegisterBuiltInClasses();
  const ClassRecord *AddClass(std::unique_ptr<ClassRecord> record);
  static int32_t *ValueRefs(Kind kind, void *handle);
  void DestroyObject(HostObject *o);
  void ReleaseAll();

  HostOptions options_;
  BlockMemory memory_;
  uint64_t serial_;
  std::vector<std::string> diagnostics_;
  std::vector<std::string> faults_;

  std::unordered_map<std::string, int> lookups_;
  std::array<int, kEntryPointCount> calls_{};
  std::array<FailPlan, kEntryPointCount> failures_{};

  int declaredVersion_ = -1;
  std::vector<std::unique_ptr<ClassRecord>> classes_;
  std::vector<std::unique_ptr<ExtensionRecord>> extensions_;
  const ClassRecord *runtimeException_ = nullptr;
  std::unordered_map<OverloadKey, std::shared_ptr<const Overloads>, OverloadHash, OverloadEqual> overloads_;

  LiveList<HostString> strings_;
  LiveList<HostBlock> blocks_;
  LiveList<HostFolder> folders_;
  LiveList<HostObject> objects_;
  int64_t stringLocks_ = 0;
  std::unordered_map<uint64_t, const void *> stringData_;
  uint64_t nextStringDataId_ = 1;

  HostObject *pending_ = nullptr;
  int yields_ = 0;
  std::function<void()> yieldHook_;

  PluginImage plugin_;
};

// The core of the active host, or null when no host is active.
Core *ActiveCore();
void SetActiveCore(Core *core);

std::string KindName(Kind kind);

// Whether a Kind names a reference-counted handle.
inline bool IsHandleKind(Kind kind) {
  return kind == Kind::String || kind == Kind::MemoryBlock || kind == Kind::FolderItem || kind == Kind::Object;
}

}  // namespace hostemu::detail
