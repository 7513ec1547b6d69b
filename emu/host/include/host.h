// The host runtime emulator: loads a plugin, answers its entry points, keeps
// the classes it registers, and lets tests and programs call them by their
// declarations. One Host is active in a process at a time: the entry points
// the plugin resolves are plain C functions and reach the active Host.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_interface.h"

namespace hostemu {

class Host;
struct ArgumentType;  // overload.h
namespace detail {
struct BoundCall;
}

enum class Kind { Nil, Integer, Int64, Boolean, String, MemoryBlock, FolderItem, Object };

// A host value. Strings, memoryblocks, folderitems and objects are
// reference-counted host objects: a Value holds one reference and gives it
// back when it goes, so values kept by a test never show up as leaks of the
// plugin's. A Value that outlives its Host gives nothing back (the Host freed
// everything when it went); drop such values before making the next Host.
// (What every call makes and drops is defined here, so that it costs no call.)
class Value {
 public:
  Value() : kind_(Kind::Nil), number_(0), handle_(nullptr) {}  // nil
  static Value Integer(int32_t v) { return Value(Kind::Integer, v); }
  static Value Int64(int64_t v) { return Value(Kind::Int64, v); }
  static Value Boolean(bool v) { return Value(Kind::Boolean, v ? 1 : 0); }
  Value(const Value &other);
  Value(Value &&other) noexcept : kind_(other.kind_), number_(other.number_), handle_(other.handle_) {
    other.kind_ = Kind::Nil;
    other.number_ = 0;
    other.handle_ = nullptr;
  }
  Value &operator=(Value other) noexcept {
    std::swap(kind_, other.kind_);
    std::swap(number_, other.number_);
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~Value() {
    if (handle_) Drop();
  }

  Kind kind() const { return kind_; }
  bool isNil() const { return kind_ == Kind::Nil; }
  int32_t integer() const;
  int64_t int64() const;
  bool boolean() const;
  // The raw handle of a string, memoryblock, folderitem or object (null for nil).
  void *handle() const { return handle_; }
  // Takes over one reference to a host handle, as a plugin result hands it over.
  static Value Adopt(Kind kind, void *handle);
  // Adds a reference to a host handle that someone else keeps.
  static Value Retain(Kind kind, void *handle);

 private:
  Value(Kind kind, int64_t number) : kind_(kind), number_(number), handle_(nullptr) {}
  void Drop();  // gives the reference back

  Kind kind_;
  int64_t number_;
  void *handle_;
};

// Types of the host language, as declarations name them.
struct Type {
  Kind kind = Kind::Nil;  // Nil: no type (a method without result)
  std::string className;  // for Kind::Object
  bool operator==(const Type &) const = default;
};

struct Param {
  std::string name;
  Type type;
  bool byRef = false;
  std::optional<std::string> defaultText;  // the default as written, e.g. "0"
};

// A parsed declaration: Name[(params)][ As Type].
struct Signature {
  std::string name;
  std::vector<Param> params;
  Type result;
};

struct MethodInfo {
  std::string declaration;
  Signature signature;
  REALproc function = nullptr;
};

struct PropertyInfo {
  std::string name;
  Type type;
  REALproc getter = nullptr;  // REALstandardGetter for the standard accessor
  REALproc setter = nullptr;  // null: read-only
  int32_t param = 0;
};

struct ClassInfo {
  std::string name;
  const ClassInfo *super = nullptr;
  uint32_t dataOffset = 0;  // from an instance's address to this class's data
  uint32_t dataSize = 0;
  std::vector<PropertyInfo> properties;  // this class's own
  std::vector<MethodInfo> methods;
  std::vector<MethodInfo> sharedMethods;
  int interfaceVersion = 0;  // the layout the record was read in
};

struct ExceptionInfo {
  std::string className;
  std::optional<std::string> message;  // nullopt: Message is nil
  uint32_t messageEncoding = 0;
  int32_t errorNumber = 0;
  Value object;
};

// The outcome of a call by declaration.
struct CallResult {
  Value value;                             // the result (nil for none)
  std::vector<Value> args;                 // the arguments after the call, defaults filled in, ByRef ones updated
  std::optional<ExceptionInfo> exception;  // raised by the plugin during the call
  std::string error;                       // a host program error: no such member, wrong types
  bool ok() const { return error.empty() && !exception; }
};

// What is alive or held in the host now.
struct Accounting {
  int64_t objects = 0;
  int64_t strings = 0;
  int64_t stringData = 0;   // records filled by "PluginGetStringData" and not yet disposed
  int64_t stringLocks = 0;  // locks taken with "REALLockString" and not yet released
  int64_t memoryBlocks = 0;
  int64_t folderItems = 0;
  bool operator==(const Accounting &) const = default;
};

// "objects 1, strings 2, ...", for test messages.
std::ostream &operator<<(std::ostream &out, const Accounting &a);

struct HostOptions {
  std::optional<double> version = 2013.03;  // what "REALGetRBVersion" reports; nullopt: no such entry point
  std::set<std::string> withheld;           // entry points the resolver answers null for
  bool stringDataZeroTerminated = true;     // "PluginGetStringData" puts a zero byte after the text
  // Place the bytes of memoryblocks, strings and string data as a Mac host
  // does (a page or more on a page boundary) and keep large freed blocks for
  // reuse; false: plain calloc and malloc with the C library's defaults.
  bool hostAllocator = true;
  // Called on the host's thread each time the plugin asks the resolver for a
  // name, before it is answered: lets a test act at a known point of a call.
  std::function<void(std::string_view name)> onLookup;
};

// A call compiled once, as a host program's compiler makes it: the member
// and its overload are chosen when it is bound, for the types of the
// arguments the program passes, and each Invoke goes straight to the
// plugin's function. Drop it before its Host goes.
class CallSite {
 public:
  bool bound() const { return bound_ != nullptr; }
  const MethodInfo *method() const;  // the overload chosen; null when not bound
  // Calls the bound overload with values of the bound types, as many as were
  // bound (nil where a handle is bound); the parameters the binding left out
  // get their defaults. ByRef arguments come back updated in place;
  // CallResult::args stays empty. The receiver must be of the bound class
  // or a subclass, whose call runs the overload bound for the class, as a
  // compiler binds by the declared type (nil raises NilObjectException, as
  // a call by name does); a shared method's receiver is not looked at. A value of another type is a host program
  // error, as is a call on a site that is not bound.
  CallResult Invoke(const Value &receiver, std::span<Value> args = {}) const;

 private:
  friend class Host;
  std::shared_ptr<const detail::BoundCall> bound_;
};

class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();  // destroys live objects the host owns and unloads the plugin
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  // Loads a bundle folder (Contents/Info.plist names Contents/MacOS/<exe>) or
  // a plain shared library, each time as a fresh copy, and calls its
  // REALPluginMain once. False with a message when it cannot.
  bool Load(const std::string &path, std::string *error);
  // Calls a REALPluginMain linked into the running program.
  void Attach(REALPluginMainProc pluginMain);

  // The resolver handed to the plugin.
  static void *Resolve(const char *name);
  // Bytes the process's allocator has handed out and not had back, in every
  // thread. On a host without "PluginDisposeStringData" the block that
  // "PluginGetStringData" fills belongs to the plugin, which frees it; this
  // is how a test sees that it does.
  static int64_t HeapBytesInUse();
  static Host *Current();

  // Registration.
  const ClassInfo *FindClass(std::string_view name) const;  // case-insensitive
  std::vector<const MethodInfo *> ExtensionMethods(std::string_view hostClass) const;
  int declaredVersion() const;  // what "RegisterPluginVersion" received; -1 when never called
  // Refused records and declarations, properties the plugin could not set.
  const std::vector<std::string> &diagnostics() const;

  // Values. (Strings the plugin builds with "REALBuildString" start with
  // encoding 0xFFFF until it sets one.)
  Value NewString(std::string_view bytes, uint32_t encoding = kREALTextEncodingUTF8);
  std::string StringBytes(const Value &s) const;
  int32_t StringLength(const Value &s) const;
  uint32_t StringEncoding(const Value &s) const;
  Value NewMemoryBlock(int32_t size);
  uint8_t *MemoryBlockBytes(const Value &m) const;
  int32_t MemoryBlockSize(const Value &m) const;
  Value NewFolderItem(std::string path);  // need not exist
  std::string FolderItemPath(const Value &f) const;
  // The host's LastErrorCode of a folderitem: what its last operation gave.
  int32_t FolderItemLastError(const Value &f) const;
  void SetFolderItemLastError(const Value &f, int32_t code);
  Value NewInstance(std::string_view className);
  std::string ClassOf(const Value &object) const;
  bool IsA(const Value &object, std::string_view className) const;
  // The instance data of className's level of an object, for tests.
  void *InstanceData(const Value &object, std::string_view className) const;

  // Calls by declaration, with overload resolution (overload.h) and defaults.
  // An object receiver finds the method in its class chain and in the
  // extensions of those classes; a folderitem receiver in the extensions of
  // FolderItem. A nil receiver raises NilObjectException, as in the language.
  // With `chosen`, one of the overloads of that name that the caller picked
  // before the call (as a compiler does): the values need only fit it.
  CallResult Call(const Value &receiver, std::string_view method, std::vector<Value> args = {},
                  const MethodInfo *chosen = nullptr);
  // An extension method of a host class called on a receiver of that class,
  // which may be nil: the plugin's function receives it as it is.
  CallResult CallExtension(std::string_view hostClass, const Value &receiver, std::string_view method,
                           std::vector<Value> args = {}, const MethodInfo *chosen = nullptr);
  CallResult CallShared(std::string_view className, std::string_view method, std::vector<Value> args = {},
                        const MethodInfo *chosen = nullptr);
  // Chooses once, with the resolver of overload.h, the overload of an
  // instance method of className (a plugin class, its superclasses and
  // their extensions; or the extensions of String, MemoryBlock or
  // FolderItem) or of a shared method that calls with `args` mean. An
  // unbound site, with the reason in *error, when no overload or several fit.
  CallSite Bind(std::string_view className, std::string_view method, const std::vector<ArgumentType> &args,
                std::string *error = nullptr);
  CallSite BindShared(std::string_view className, std::string_view method, const std::vector<ArgumentType> &args,
                      std::string *error = nullptr);
  CallResult Get(const Value &object, std::string_view property);
  CallResult Set(const Value &object, std::string_view property, Value value);

  // Fault injection, in the shape of FMTestFailCalls: after `skip` more
  // calls succeed, the next `count` calls of the entry point fail, giving
  // nil, false or null. Replaces what was set for that entry point before.
  // False, with nothing set, for a name FailableCall does not list, a
  // negative skip or a count below 1.
  [[nodiscard]] bool FailCalls(std::string_view entryPoint, int skip, int count);
  // The name of the index-th entry point FailCalls takes, from 0; null past
  // the last.
  static const char *FailableCall(size_t index);

  // Counts.
  int lookups(std::string_view name) const;  // resolver look-ups of a name
  int calls(std::string_view entryPoint) const;
  int yields() const;
  void SetYieldHook(std::function<void()> hook);

  // Accounting.
  Accounting Live() const;
  // Loud faults seen so far (a record disposed of that the host did not fill,
  // an unlock below zero, ...). Empty when all is well.
  const std::vector<std::string> &faults() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace hostemu
