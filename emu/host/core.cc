/*
 * Keeps the state of one emulated host and the rules for who owns what in it. Each handle carries
 * two counts: refs holds all references and valueRefs the part held by the host's own Values, so
 * their difference is what the plugin holds, and a release beyond it is recorded as a fault. A
 * pending exception owns one reference, which moves along when it is taken. On teardown everything
 * left is destroyed first and the plugin unloaded after that.
 */
#include "core.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>

#include "declaration.h"

namespace hostemu::detail {
namespace {

Core *gActive = nullptr;
// Counted across all hosts of the process and never reused, so a bound call can tell two hosts at
// the same address apart; the first host gets 1.
uint64_t gLastSerial = 0;

}  // namespace

Core *ActiveCore() { return gActive; }
void SetActiveCore(Core *core) { gActive = core; }

// The allocator setting is read from options_, as the parameter has already been moved from.
Core::Core(HostOptions options)
    : options_(std::move(options)), memory_(options_.hostAllocator), serial_(++gLastSerial) {
  RegisterBuiltInClasses();
}

Core::~Core() {
  ReleaseAll();
  // The plugin's own teardown may still reach the entry points: unload it
  // while the rest of the state is whole.
  plugin_.Unload();
}

// Destroys what is still alive while the plugin is loaded, so that the
// destructors of leaked instances still find their code.
void Core::ReleaseAll() {
  // Goes first because it holds a reference to an object that the loop below destroys regardless
  // of its count. The loops read the head anew each time, since destroying one item may remove
  // others.
  if (HostObject *pending = TakePending()) Release(pending);
  while (objects_.head) DestroyObject(objects_.head);
  while (strings_.head) FreeString(strings_.head);
  while (blocks_.head) FreeBlock(blocks_.head);
  while (folders_.head) {
    HostFolder *f = folders_.head;
    folders_.Remove(f);
    delete f;
  }
  for (auto &[id, bytes] : stringData_) memory_.Free(const_cast<void *>(bytes));
  stringData_.clear();
  stringLocks_ = 0;
}

void Core::Diagnose(std::string message) { diagnostics_.push_back(std::move(message)); }

// Printed before the text is moved into the list, and at once, so that it shows even if the
// process then dies.
void Core::Fault(std::string message) {
  std::fprintf(stderr, "hostemu: FAULT: %s\n", message.c_str());
  faults_.push_back(std::move(message));
}

int Core::lookups(std::string_view name) const {
  auto it = lookups_.find(std::string(name));
  return it == lookups_.end() ? 0 : it->second;
}

bool Core::ShouldFail(EntryPoint ep) {
  FailPlan &plan = failures_[static_cast<size_t>(ep)];
  // Skips are used up only while failures are planned. With skip 2 and count 1, two calls succeed,
  // the third fails and later ones succeed.
  if (plan.count <= 0) return false;
  if (plan.skip > 0) {
    --plan.skip;
    return false;
  }
  --plan.count;
  return true;
}

uint64_t Core::AddStringData(const void *bytes) {
  uint64_t id = nextStringDataId_++;
  stringData_.emplace(id, bytes);
  return id;
}

// Both the id and the address must match. The entry is just forgotten; the bytes are not freed
// here.
bool Core::RemoveStringData(uint64_t id, const void *bytes) {
  auto it = stringData_.find(id);
  if (it == stringData_.end() || it->second != bytes) return false;
  stringData_.erase(it);
  return true;
}

void Core::Retain(Kind kind, void *handle) {
  switch (kind) {
    case Kind::String: ++static_cast<HostString *>(handle)->refs; break;
    case Kind::MemoryBlock: ++static_cast<HostBlock *>(handle)->refs; break;
    case Kind::FolderItem: ++static_cast<HostFolder *>(handle)->refs; break;
    case Kind::Object: ++static_cast<HostObject *>(handle)->refs; break;
    default: break;
  }
}

void Core::Release(Kind kind, void *handle) {
  switch (kind) {
    case Kind::String: Release(static_cast<HostString *>(handle)); break;
    case Kind::MemoryBlock: Release(static_cast<HostBlock *>(handle)); break;
    case Kind::FolderItem: Release(static_cast<HostFolder *>(handle)); break;
    case Kind::Object: Release(static_cast<HostObject *>(handle)); break;
    default: break;
  }
}

bool Core::Valid(Kind kind, void *handle) const {
  switch (kind) {
    case Kind::String: return AsString(static_cast<REALstring>(handle)) != nullptr;
    case Kind::MemoryBlock: return AsBlock(static_cast<REALmemoryBlock>(handle)) != nullptr;
    case Kind::FolderItem: return AsFolder(static_cast<REALfolderItem>(handle)) != nullptr;
    case Kind::Object: return AsObject(static_cast<REALobject>(handle)) != nullptr;
    default: return false;
  }
}

int32_t *Core::ValueRefs(Kind kind, void *handle) {
  switch (kind) {
    case Kind::String: return &static_cast<HostString *>(handle)->valueRefs;
    case Kind::MemoryBlock: return &static_cast<HostBlock *>(handle)->valueRefs;
    case Kind::FolderItem: return &static_cast<HostFolder *>(handle)->valueRefs;
    case Kind::Object: return &static_cast<HostObject *>(handle)->valueRefs;
    default: return nullptr;
  }
}

// The reference changes hands, so refs stays: a handle at refs 1 and valueRefs 0 goes to 1 and 1,
// and the plugin then holds none.
bool Core::AdoptByValue(Kind kind, void *handle) {
  if (!Valid(kind, handle)) {
    Fault("a handle that is no live " + std::string(KindName(kind)) + " was handed to the host");
    return false;
  }
  ++*ValueRefs(kind, handle);
  return true;
}

// Both counts go up, which leaves the plugin's share as it was.
bool Core::RetainByValue(Kind kind, void *handle) {
  if (!AdoptByValue(kind, handle)) return false;
  Retain(kind, handle);
  return true;
}

void Core::ReleaseByValue(Kind kind, void *handle) {
  // Lowered first, because Release may destroy the handle.
  --*ValueRefs(kind, handle);
  Release(kind, handle);
}

bool Core::ReleaseByPlugin(Kind kind, void *handle, const char *entryPoint) {
  int32_t refs = 0;
  switch (kind) {
    case Kind::String: refs = static_cast<HostString *>(handle)->refs; break;
    case Kind::MemoryBlock: refs = static_cast<HostBlock *>(handle)->refs; break;
    case Kind::FolderItem: refs = static_cast<HostFolder *>(handle)->refs; break;
    case Kind::Object: refs = static_cast<HostObject *>(handle)->refs; break;
    default: return false;
  }
  // With refs 3 and valueRefs 2 the plugin holds one and may release it; at 2 and 2 it holds none,
  // and the counts are left alone.
  if (refs - *ValueRefs(kind, handle) <= 0) {
    Fault(std::string(entryPoint) + ": the plugin releases a reference to a " + KindName(kind) +
          " that it does not hold");
    return false;
  }
  Release(kind, handle);
  return true;
}

std::string KindName(Kind kind) {
  // An object's kind has no class name to give.
  return kind == Kind::Object ? "object" : TypeName(Type{kind, {}});
}

void Core::Raise(HostObject *exception) {
  // Counted before the old one is released, so raising the exception that is already pending
  // cannot destroy it.
  ++exception->refs;
  if (pending_) Release(pending_);
  pending_ = exception;
}

// The reference goes to the caller, who has to release it, adopt it or put it back.
HostObject *Core::TakePending() {
  HostObject *exception = pending_;
  pending_ = nullptr;
  return exception;
}

void Core::Yield() {
  ++yields_;
  // The hook may call into the plugin; each such call keeps its own exceptions.
  if (yieldHook_) yieldHook_();
  // A host's scheduler runs other threads here: the one serving the request
  // being waited for may need this processor.
  sched_yield();
}

Accounting Core::Live() const {
  Accounting a;
  a.objects = objects_.count;
  a.strings = strings_.count;
  a.stringData = static_cast<int64_t>(stringData_.size());
  a.stringLocks = stringLocks_;
  a.memoryBlocks = blocks_.count;
  a.folderItems = folders_.count;
  return a;
}

}  // namespace hostemu::detail
