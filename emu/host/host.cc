/*
 * Implements the public host class as a thin layer over an internal core, which holds the
 * registered classes, the live values, the counters and the planned failures. Two process-wide
 * pointers, one to the current host and one to its core, are set at construction and cleared at
 * destruction, because a static resolver has no object to work from. Loading or attaching hands
 * that resolver to the plugin's main function, and the plugin's look-ups then arrive through the
 * active core. The value accessors check a value's kind and its handle's magic word before reading
 * it, and answer null, zero or empty on a mismatch. Calls, bindings and property access pass to
 * free functions that take the core.
 */
#include "host.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "calls.h"
#include "core.h"
#include "declaration.h"

namespace hostemu {

// Deriving from Core lets the public header merely declare State, while *state_ still converts to
// the Core reference that the call functions take.
struct Host::State : detail::Core {
  using Core::Core;
};

namespace {

Host *gCurrent = nullptr;

// The kind is tested first because it decides which record type the untyped handle is cast to;
// AsString then checks for null and the magic word. A nil or moved-from Value therefore gives
// null, as do the three helpers below.
detail::HostString *StringOf(const Value &v) {
  return v.kind() == Kind::String ? detail::AsString(static_cast<REALstring>(v.handle())) : nullptr;
}
detail::HostBlock *BlockOf(const Value &v) {
  return v.kind() == Kind::MemoryBlock ? detail::AsBlock(static_cast<REALmemoryBlock>(v.handle())) : nullptr;
}
detail::HostFolder *FolderOf(const Value &v) {
  return v.kind() == Kind::FolderItem ? detail::AsFolder(static_cast<REALfolderItem>(v.handle())) : nullptr;
}
detail::HostObject *ObjectOf(const Value &v) {
  return v.kind() == Kind::Object ? detail::AsObject(static_cast<REALobject>(v.handle())) : nullptr;
}

}  // namespace

Host::Host(HostOptions options) {
  if (gCurrent) {
    std::fprintf(stderr, "hostemu: a second Host while one is active\n");
    assert(!gCurrent && "only one Host is active at a time");
    // With NDEBUG the assert compiles to nothing, so the abort is what keeps a second Host from
    // replacing the active pointers in such builds.
    std::abort();
  }
  state_ = std::make_unique<State>(std::move(options));
  // Both pointers are set once the state exists, so Resolve answers null until construction
  // reaches SetActiveCore.
  gCurrent = this;
  detail::SetActiveCore(state_.get());
}

Host::~Host() {
  // The plugin's destructors may still call the entry points while the host
  // tears down, so the host stays active until its state is gone.
  state_.reset();
  // reset() empties state_ before it deletes the State, so during teardown the plugin's calls can
  // reach the core through the active pointer but not through this Host's methods. Clearing the
  // pointer here makes later look-ups return null.
  detail::SetActiveCore(nullptr);
  gCurrent = nullptr;
}

Host *Host::Current() { return gCurrent; }

std::ostream &operator<<(std::ostream &out, const Accounting &a) {
  return out << "objects " << a.objects << ", strings " << a.strings << ", string data " << a.stringData
             << ", string locks " << a.stringLocks << ", memoryblocks " << a.memoryBlocks << ", folderitems "
             << a.folderItems;
}

bool Host::Load(const std::string &path, std::string *error) {
  // A local message lets the caller pass a null error pointer.
  std::string message;
  REALPluginMainProc main = state_->plugin().Load(path, &message);
  if (!main) {
    if (error) *error = message;
    return false;
  }
  // The plugin may look names up inside this call, so the Host must already be active.
  main(&Host::Resolve);
  return true;
}

void Host::Attach(REALPluginMainProc pluginMain) { pluginMain(&Host::Resolve); }

void *Host::Resolve(const char *name) {
  detail::Core *core = detail::ActiveCore();
  if (!core || !name) return nullptr;
  // Counting comes before the name is checked, so unknown and withheld names are counted too.
  core->CountLookup(name);
  if (core->options().onLookup) core->options().onLookup(name);
  std::optional<detail::EntryPoint> ep = detail::EntryPointByName(name);
  if (!ep || core->options().withheld.count(name)) return nullptr;
  // An absent version hides this one entry point, just as if its name were in the withheld set.
  if (*ep == detail::EntryPoint::REALGetRBVersion && !core->options().version) return nullptr;
  return detail::EntryPointFunction(*ep);
}

const ClassInfo *Host::FindClass(std::string_view name) const {
  const detail::ClassRecord *cls = state_->FindClass(name);
  return cls ? &cls->info : nullptr;
}

std::vector<const MethodInfo *> Host::ExtensionMethods(std::string_view hostClass) const {
  std::vector<const MethodInfo *> methods;
  for (const detail::ExtensionRecord *e : state_->Extensions(hostClass)) {
    // The pointers refer to elements inside the extension records, so they last no longer than
    // those records and their method lists stay unchanged.
    for (const MethodInfo &m : e->methods) methods.push_back(&m);
  }
  return methods;
}

int Host::declaredVersion() const { return state_->declaredVersion(); }
const std::vector<std::string> &Host::diagnostics() const { return state_->diagnostics(); }

Value Host::NewString(std::string_view bytes, uint32_t encoding) {
  // Adopt takes over the reference the new string comes with; retaining it here would leave one
  // reference too many. The other New functions follow the same pattern.
  return Value::Adopt(Kind::String, state_->NewString(bytes.data(), static_cast<int32_t>(bytes.size()), encoding));
}

std::string Host::StringBytes(const Value &s) const {
  detail::HostString *h = StringOf(s);
  // The length is passed explicitly, so text containing zero bytes is copied whole.
  return h ? std::string(h->text(), static_cast<size_t>(h->length())) : std::string();
}

int32_t Host::StringLength(const Value &s) const {
  detail::HostString *h = StringOf(s);
  return h ? h->length() : 0;
}

uint32_t Host::StringEncoding(const Value &s) const {
  detail::HostString *h = StringOf(s);
  return h ? h->encoding : 0;
}

Value Host::NewMemoryBlock(int32_t size) { return Value::Adopt(Kind::MemoryBlock, state_->NewBlock(size)); }

uint8_t *Host::MemoryBlockBytes(const Value &m) const {
  detail::HostBlock *h = BlockOf(m);
  return h ? h->bytes() : nullptr;
}

int32_t Host::MemoryBlockSize(const Value &m) const {
  detail::HostBlock *h = BlockOf(m);
  return h ? h->size : 0;
}

Value Host::NewFolderItem(std::string path) {
  return Value::Adopt(Kind::FolderItem, state_->NewFolder(std::move(path)));
}

std::string Host::FolderItemPath(const Value &f) const {
  detail::HostFolder *h = FolderOf(f);
  return h ? h->path : std::string();
}

int32_t Host::FolderItemLastError(const Value &f) const {
  detail::HostFolder *h = FolderOf(f);
  return h ? h->lastError : 0;
}

void Host::SetFolderItemLastError(const Value &f, int32_t code) {
  if (detail::HostFolder *h = FolderOf(f)) h->lastError = code;
}

Value Host::NewInstance(std::string_view className) {
  const detail::ClassRecord *cls = state_->FindClass(className);
  // An unknown class name gives a nil Value, not an error.
  return cls ? Value::Adopt(Kind::Object, state_->NewObject(cls)) : Value();
}

std::string Host::ClassOf(const Value &object) const {
  detail::HostObject *o = ObjectOf(object);
  return o ? o->cls->info.name : std::string();
}

bool Host::IsA(const Value &object, std::string_view className) const {
  detail::HostObject *o = ObjectOf(object);
  const detail::ClassRecord *cls = state_->FindClass(className);
  return o && cls && o->cls->IsA(cls);
}

void *Host::InstanceData(const Value &object, std::string_view className) const {
  detail::HostObject *o = ObjectOf(object);
  // The walk goes from the object's own class up through its superclasses. For an object of class
  // B with superclass A, asking for "A" passes over B and returns the data at A's level of the
  // same object. A value that is no object starts the loop at null, as does running out of
  // superclasses end it, and both give null.
  for (const detail::ClassRecord *c = o ? o->cls : nullptr; c; c = c->super) {
    if (detail::SameName(c->info.name, className)) return detail::Core::Data(o, c);
  }
  return nullptr;
}

CallResult Host::Call(const Value &receiver, std::string_view method, std::vector<Value> args,
                      const MethodInfo *chosen) {
  return detail::CallMethod(*state_, receiver, method, std::move(args), chosen);
}

CallResult Host::CallExtension(std::string_view hostClass, const Value &receiver, std::string_view method,
                               std::vector<Value> args, const MethodInfo *chosen) {
  return detail::CallExtensionMethod(*state_, hostClass, receiver, method, std::move(args), chosen);
}

CallResult Host::CallShared(std::string_view className, std::string_view method, std::vector<Value> args,
                            const MethodInfo *chosen) {
  return detail::CallSharedMethod(*state_, className, method, std::move(args), chosen);
}

CallSite Host::Bind(std::string_view className, std::string_view method, const std::vector<ArgumentType> &args,
                    std::string *error) {
  CallSite site;
  // The false selects instance methods and BindShared passes true. A null result from BindCall
  // leaves the site unbound, which Invoke reports as an error.
  site.bound_ = detail::BindCall(*state_, className, method, args, false, error);
  return site;
}

CallSite Host::BindShared(std::string_view className, std::string_view method, const std::vector<ArgumentType> &args,
                          std::string *error) {
  CallSite site;
  site.bound_ = detail::BindCall(*state_, className, method, args, true, error);
  return site;
}

const MethodInfo *CallSite::method() const { return bound_ ? bound_->callable->method : nullptr; }

CallResult CallSite::Invoke(const Value &receiver, std::span<Value> args) const {
  if (!bound_) {
    CallResult result;
    result.error = "This call is not bound to a method";
    return result;
  }
  return detail::InvokeBound(*bound_, receiver, args);
}

CallResult Host::Get(const Value &object, std::string_view property) {
  return detail::GetProperty(*state_, object, property);
}

CallResult Host::Set(const Value &object, std::string_view property, Value value) {
  return detail::SetProperty(*state_, object, property, std::move(value));
}

bool Host::FailCalls(std::string_view entryPoint, int skip, int count) {
  std::optional<detail::EntryPoint> ep = detail::EntryPointByName(entryPoint);
  // The arguments are checked before anything is stored, so a refused request leaves an earlier
  // plan in place. With skip 2 and count 3, calls one and two succeed and calls three to five
  // fail.
  if (!ep || !detail::Failable(*ep) || skip < 0 || count < 1) return false;
  state_->PlanFailure(*ep, skip, count);
  return true;
}

const char *Host::FailableCall(size_t index) { return detail::FailableEntryPoint(index); }

// Takes any name the plugin asked for, whereas calls below must first map its name to an entry
// point.
int Host::lookups(std::string_view name) const { return state_->lookups(name); }

int Host::calls(std::string_view entryPoint) const {
  std::optional<detail::EntryPoint> ep = detail::EntryPointByName(entryPoint);
  // A name that is no entry point gives 0, so a misspelt name reads like one that was never
  // called.
  return ep ? state_->calls(*ep) : 0;
}

int Host::yields() const { return state_->yields(); }
void Host::SetYieldHook(std::function<void()> hook) { state_->SetYieldHook(std::move(hook)); }
Accounting Host::Live() const { return state_->Live(); }
const std::vector<std::string> &Host::faults() const { return state_->faults(); }

}  // namespace hostemu
