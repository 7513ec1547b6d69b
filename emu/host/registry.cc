// Class registration: reading class-definition records in the layout of the
// declared interface version, checking every entry, and keeping classes and
// extensions with their functions prepared for calls.
#include <limits>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core.h"
#include "declaration.h"
#include "ffi_types.h"

namespace hostemu::detail {
namespace {

// No real class comes near this; a larger count is a garbage word.
constexpr uint32_t kMaxEntries = 4096;
// One MiB. The limit also keeps RoundUp16 from wrapping, which it would do for sizes just below
// 2^32.
constexpr uint32_t kMaxDataSize = 1u << 20;

// A property entry free of either record layout. The two texts are not copied: the pointers still
// lead into the plugin's own memory.
struct PropertyEntry {
  const char *name;
  const char *type;
  REALproc getter;
  REALproc setter;
  int32_t param;
};

struct MethodEntry {
  REALproc function;
  const char *declaration;
};

// A class-definition record in either layout, as the host reads it.
struct Definition {
  // Pointers into the plugin's record; either name may be null until the registering method has
  // checked it.
  const char *name = nullptr;
  const char *superName = nullptr;
  uint32_t dataSize = 0;
  void (*constructor)(REALobject) = nullptr;
  void (*destructor)(REALobject) = nullptr;
  std::vector<PropertyEntry> properties;
  std::vector<PropertyEntry> sharedProperties;
  std::vector<MethodEntry> methods;
  std::vector<MethodEntry> sharedMethods;
};

// Must pass before a table is read, as the count is all that bounds the loop. A null table is
// accepted with count 0.
template <class Entry>
bool CheckTable(const Entry *table, uint32_t count, const char *what, std::string *error) {
  if (count > kMaxEntries) {
    *error = std::string(what) + " count " + std::to_string(count) + " is not believable";
    return false;
  }
  if (count > 0 && !table) {
    *error = std::string(what) + " table is null with count " + std::to_string(count);
    return false;
  }
  return true;
}

template <class Property>
bool ReadProperties(const Property *table, uint32_t count, const char *what, std::vector<PropertyEntry> *out,
                    std::string *error) {
  if (!CheckTable(table, count, what, error)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    out->push_back({table[i].name, table[i].type, table[i].getter, table[i].setter, table[i].param});
  }
  return true;
}

template <class Method>
bool ReadMethods(const Method *table, uint32_t count, const char *what, std::vector<MethodEntry> *out,
                 std::string *error) {
  if (!CheckTable(table, count, what, error)) return false;
  for (uint32_t i = 0; i < count; ++i) out->push_back({table[i].function, table[i].declaration});
  return true;
}

// Both layouts name their fields alike; only the entry sizes and the record's
// length differ.
template <class Record>
bool ReadLayout(const Record *r, Definition *d, std::string *error) {
  d->name = r->name;
  d->superName = r->superName;
  d->dataSize = r->dataSize;
  d->constructor = r->constructor;
  d->destructor = r->destructor;
  // The first table that fails stops the chain and leaves its message in error. The definition is
  // then only partly filled and must not be used.
  return ReadProperties(r->properties, r->propertyCount, "property", &d->properties, error) &&
         ReadMethods(r->methods, r->methodCount, "method", &d->methods, error) &&
         ReadProperties(r->sharedProperties, r->sharedPropertyCount, "shared property", &d->sharedProperties, error) &&
         ReadMethods(r->sharedMethods, r->sharedMethodCount, "shared method", &d->sharedMethods, error);
}

// A record of the old layout is one the plugin converted for this host, and
// its tables are blocks the plugin keeps for as long as it is loaded. A host
// never unloads a plugin; the emulator does, when a Host ends, which strands
// them: LeakSanitizer is told they are held, not leaked.
void HeldForThePluginsLife(const REALclassDefinitionLegacy *r) {
#if defined(__SANITIZE_ADDRESS__)
  for (const void *table :
       {static_cast<const void *>(r->properties), static_cast<const void *>(r->methods),
        static_cast<const void *>(r->events), static_cast<const void *>(r->constants),
        static_cast<const void *>(r->sharedProperties), static_cast<const void *>(r->sharedMethods)}) {
    if (table) __lsan_ignore_object(table);
  }
#else
  (void)r;
#endif
}

// Reads a record in the layout of the declared interface version (or, when
// the plugin declared none, of the record's own version word).
bool ReadRecord(const REALclassDefinition *record, int declaredVersion, Definition *d, std::string *error) {
  // A negative declaredVersion means the plugin declared none. The version word is read before the
  // layout is known, so it has to lie at the same place in both.
  int version = declaredVersion >= 0 ? declaredVersion : static_cast<int>(record->version);
  // A record that disagrees with the declared version may have the other layout, and its tables
  // would be read with the wrong entry size.
  if (declaredVersion >= 0 && record->version != static_cast<uint32_t>(declaredVersion)) {
    *error = "the record's version word " + std::to_string(record->version) +
             " differs from the declared interface version " + std::to_string(declaredVersion);
    return false;
  }
  if (version == 9) {
    const auto *legacy = reinterpret_cast<const REALclassDefinitionLegacy *>(record);
    HeldForThePluginsLife(legacy);
    return ReadLayout(legacy, d, error);
  }
  if (version >= 10 && version <= 12) return ReadLayout(record, d, error);
  *error = "interface version " + std::to_string(version) + " is not supported";
  return false;
}

// Borrows the type parser, so the names of built-in types pass as well; RegisterClass looks at the
// parsed kind to turn those down. Null and empty text are no identifiers.
bool IsIdentifier(const char *text) {
  std::string error;
  return text && *text && ParseType(text, &error).has_value();
}

// Rounds up to a multiple of 16: 0 stays 0, 1 gives 16, 16 stays 16 and 17 gives 32.
uint32_t RoundUp16(uint32_t n) { return (n + 15) & ~15u; }

// The bytes a property of this kind takes up in the instance data, needed to check the place of a
// standard accessor. Kinds not named here count as one pointer.
uint32_t StandardSize(Kind kind) {
  switch (kind) {
    case Kind::Integer: return 4;
    case Kind::Int64: return 8;
    case Kind::Boolean: return 1;
    case Kind::Nil: return 0;
    default: return sizeof(void *);
  }
}

// Parses and checks the entries in order and stops at the first bad one. By then out may hold the
// earlier entries, so the caller has to drop the whole record. Messages count entries from 1.
bool ReadMethodTable(const std::vector<MethodEntry> &entries, const char *what, std::vector<MethodInfo> *out,
                     std::string *error) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const MethodEntry &e = entries[i];
    std::string where = std::string(what) + " " + std::to_string(i + 1);
    // Checked before the declaration is quoted in messages, because a std::string cannot be made
    // from null.
    if (!e.declaration) {
      *error = where + " has no declaration";
      return false;
    }
    where += " \"" + std::string(e.declaration) + "\"";
    if (!e.function) {
      *error = where + " has no function";
      return false;
    }
    std::string parseError;
    std::optional<Signature> signature = ParseDeclaration(e.declaration, &parseError);
    if (!signature) {
      *error = where + ": " + parseError;
      return false;
    }
    // Entries of the same name are kept as overloads; only one whose parameter types also match an
    // earlier entry is refused, since a call could not tell the two apart.
    for (const MethodInfo &earlier : *out) {
      if (SameName(earlier.signature.name, signature->name) && SameParamTypes(earlier.signature, *signature)) {
        *error = where + " repeats \"" + earlier.declaration + "\"";
        return false;
      }
    }
    out->push_back({e.declaration, std::move(*signature), e.function});
  }
  return true;
}

// Checks names, types, getters and the reach of standard accessors. A missing setter is accepted,
// a missing getter is not. dataSize is the class's own data, without that of its superclass.
bool ReadPropertyTable(const std::vector<PropertyEntry> &entries, uint32_t dataSize, std::vector<PropertyInfo> *out,
                       std::string *error) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const PropertyEntry &e = entries[i];
    std::string where = "property " + std::to_string(i + 1);
    if (!IsIdentifier(e.name)) {
      *error = where + " has no valid name";
      return false;
    }
    where.append(" ").append(e.name);
    std::string typeError;
    std::optional<Type> type = e.type ? ParseType(e.type, &typeError) : std::nullopt;
    if (!type) {
      *error = where + " has no valid type" + (e.type ? ": " + typeError : std::string());
      return false;
    }
    if (!e.getter) {
      *error = where + " has no getter";
      return false;
    }
    bool standard = e.getter == REALstandardGetter || e.setter == REALstandardSetter;
    uint32_t size = StandardSize(type->kind);
    // The sum is taken in 64 bits so that a large offset cannot wrap. With 16 bytes of data an
    // Int64 at byte 8 ends at 16 and fits; at byte 12 it would end at 20 and is refused. For the
    // plugin's own accessors param may be any number.
    if (standard && (e.param < 0 || static_cast<uint64_t>(e.param) + size > dataSize)) {
      *error = where + ": the standard accessor at byte " + std::to_string(e.param) +
               " does not fit in the instance data of " + std::to_string(dataSize) + " bytes";
      return false;
    }
    // Unlike methods, properties have no overloads, so the name alone decides.
    for (const PropertyInfo &earlier : *out) {
      if (SameName(earlier.name, e.name)) {
        *error = where + " is declared twice";
        return false;
      }
    }
    out->push_back({e.name, *type, e.getter, e.setter, e.param});
  }
  return true;
}

// Describes the call to libffi: the receiver if there is one, then the parameters, with each ByRef
// one passed as a pointer. A method (ByRef a As Integer, b As Int64) with a receiver has three
// arguments, the first two of them pointers. The Callable keeps the address of m, which must
// neither move nor go away before it.
bool PrepareCallable(Callable *c, const MethodInfo &m, bool takesReceiver) {
  c->method = &m;
  c->takesReceiver = takesReceiver;
  if (takesReceiver) c->argTypes.push_back(&ffi_type_pointer);
  for (const Param &p : m.signature.params) c->argTypes.push_back(p.byRef ? &ffi_type_pointer : FfiType(p.type.kind));
  // The argument list must be complete by now: the cif keeps the address of its data, and another
  // push_back could move it.
  return ffi_prep_cif(&c->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(c->argTypes.size()),
                      FfiType(m.signature.result.kind), c->argTypes.data()) == FFI_OK;
}

// A getter is called with the object and a 32-bit number, a setter with the value as a third
// argument. Standard accessors and a missing setter get no cif, so a caller must look at the flags
// and at info->setter before using one.
bool PrepareProperty(PropertyRecord *r, const PropertyInfo &p) {
  r->info = &p;
  r->standardGetter = p.getter == REALstandardGetter;
  r->standardSetter = p.setter == REALstandardSetter;
  r->getterArgs[0] = r->setterArgs[0] = &ffi_type_pointer;
  r->getterArgs[1] = r->setterArgs[1] = &ffi_type_sint32;
  r->setterArgs[2] = FfiType(p.type.kind);
  if (!r->standardGetter &&
      ffi_prep_cif(&r->getterCif, FFI_DEFAULT_ABI, 2, FfiType(p.type.kind), r->getterArgs) != FFI_OK) {
    return false;
  }
  if (p.setter && !r->standardSetter &&
      ffi_prep_cif(&r->setterCif, FFI_DEFAULT_ABI, 3, &ffi_type_void, r->setterArgs) != FFI_OK) {
    return false;
  }
  return true;
}

// Prepares each entry in its final place: libffi keeps pointers into them.
bool PrepareMethods(const std::vector<MethodInfo> &methods, bool takesReceiver, std::vector<Callable> *callables) {
  // Sized once up front, because growing the vector later would move entries whose addresses are
  // already in use. The methods vector must stay put too, as each Callable points into it.
  callables->resize(methods.size());
  for (size_t i = 0; i < methods.size(); ++i) {
    if (!PrepareCallable(&(*callables)[i], methods[i], takesReceiver)) return false;
  }
  return true;
}

// Reads a record handed to the registration entry point `where`, in the
// layout of the declared interface version; refuses it with a diagnostic.
bool ReadRegisteredRecord(Core &core, const REALclassDefinition *definition, int declaredVersion,
                          const std::string &where, Definition *d) {
  std::string error;
  if (!definition)
    error = "no record";
  else if (!ReadRecord(definition, declaredVersion, d, &error))
    error = "record refused: " + error;
  // Both kinds of refusal set a text, so an empty one means that d has been filled.
  if (error.empty()) return true;
  core.Diagnose(where + ": " + error);
  return false;
}

}  // namespace

// Lays out the instance, prepares the members for calls and only then adds the class, so a failure
// returns null and leaves classes_ as it was. The members in info must be final by now, since the
// prepared records point at them. Each record has its own heap block, so these pointers survive
// the growth of classes_.
const ClassRecord *Core::AddClass(std::unique_ptr<ClassRecord> record) {
  ClassInfo &info = record->info;
  const ClassRecord *super = record->super;
  info.super = super ? &super->info : nullptr;
  // A class's data follows that of its superclass, each part rounded up to 16 bytes. A subclass of
  // RuntimeException with 20 bytes of its own starts at kObjectHeaderSize + 16, and its instances
  // take kObjectHeaderSize + 48 bytes.
  info.dataOffset = super ? super->info.dataOffset + RoundUp16(super->info.dataSize) : kObjectHeaderSize;
  record->instanceSize = info.dataOffset + RoundUp16(info.dataSize);
  record->properties.resize(info.properties.size());
  for (size_t i = 0; i < info.properties.size(); ++i) {
    if (!PrepareProperty(&record->properties[i], info.properties[i])) return nullptr;
  }
  if (!PrepareMethods(info.methods, true, &record->methods) ||
      !PrepareMethods(info.sharedMethods, false, &record->sharedMethods)) {
    return nullptr;
  }
  classes_.push_back(std::move(record));
  return classes_.back().get();
}

void Core::RegisterBuiltInClasses() {
  auto runtime = std::make_unique<ClassRecord>();
  runtime->info.name = "RuntimeException";
  // Room for both properties below: the message pointer at byte 0 and the 4-byte number at byte 8,
  // which ends at 12.
  runtime->info.dataSize = 16;
  runtime->info.properties = {
      {"Message", Type{Kind::String, {}}, REALstandardGetter, REALstandardSetter, 0},
      {"ErrorNumber", Type{Kind::Integer, {}}, REALstandardGetter, REALstandardSetter, 8},
  };
  // Has to come before the loop, whose classes take this record as their superclass. They add no
  // data and so have the same instance size.
  runtimeException_ = AddClass(std::move(runtime));
  for (const char *name : {"NilObjectException", "OutOfMemoryException"}) {
    auto sub = std::make_unique<ClassRecord>();
    sub->info.name = name;
    sub->super = runtimeException_;
    AddClass(std::move(sub));
  }
}

// Registers a class after checking the whole record, reporting the first reason to refuse it. The
// class is added last, so a refused record never becomes visible to FindClass. A superclass must
// have been registered earlier.
void Core::RegisterClass(REALclassDefinition *definition) {
  const std::string where = "PluginRegisterClass";
  Definition d;
  if (!ReadRegisteredRecord(*this, definition, declaredVersion_, where, &d)) return;
  std::string error;
  // Also rules out a null name, which must happen before the name goes into the text of refused.
  if (!IsIdentifier(d.name)) {
    Diagnose(where + ": record refused: no valid class name");
    return;
  }
  const std::string refused = where + ": class " + d.name + " refused: ";
  std::string typeError;
  // The parse result can be used without a test, as IsIdentifier has just parsed the same text. A
  // kind other than Object means the name of a built-in type.
  if (ParseType(d.name, &typeError)->kind != Kind::Object || FindClass(d.name)) {
    Diagnose(refused + "the name is taken");
    return;
  }
  auto record = std::make_unique<ClassRecord>();
  if (d.superName) {
    record->super = FindClass(d.superName);
    if (!record->super) {
      Diagnose(refused + "its superclass " + d.superName + " is not registered");
      return;
    }
  }
  if (d.dataSize > kMaxDataSize) {
    Diagnose(refused + "instance data size " + std::to_string(d.dataSize) + " is not believable");
    return;
  }
  ClassInfo &info = record->info;
  info.name = d.name;
  info.dataSize = d.dataSize;
  info.interfaceVersion = declaredVersion_ >= 0 ? declaredVersion_ : static_cast<int>(definition->version);
  record->constructor = d.constructor;
  record->destructor = d.destructor;
  if (!ReadPropertyTable(d.properties, d.dataSize, &info.properties, &error) ||
      !ReadMethodTable(d.methods, "method", &info.methods, &error) ||
      !ReadMethodTable(d.sharedMethods, "shared method", &info.sharedMethods, &error)) {
    Diagnose(refused + error);
    return;
  }
  if (!d.sharedProperties.empty()) {
    Diagnose(where + ": class " + info.name + ": shared properties are not supported and were ignored");
  }
  // A failed AddClass destroys the record, and info with it, so the code below uses only added and
  // refused.
  const ClassRecord *added = AddClass(std::move(record));
  if (!added) {
    Diagnose(refused + "a member's signature cannot be called");
    return;
  }
  // Written back into the plugin's own record, to tell it where the data of this class starts
  // within an instance.
  definition->dataOffset = added->info.dataOffset;
  // Cached overload lists date from before this class and could now be out of date, so they are
  // looked up afresh.
  overloads_.clear();
}

// Adds methods to a built-in or registered class. Properties and shared members are reported and
// left out, while the methods are still added; one bad method refuses the whole extension.
void Core::RegisterExtension(REALclassDefinition *definition) {
  const std::string where = "PluginRegisterClassExtension";
  Definition d;
  if (!ReadRegisteredRecord(*this, definition, declaredVersion_, where, &d)) return;
  std::string error;
  std::string hostClass;
  if (d.name) {
    for (const char *builtIn : {"FolderItem", "MemoryBlock", "String"}) {
      if (SameName(d.name, builtIn)) hostClass = builtIn;
    }
    // Takes the registered spelling of the name instead of the plugin's. hostClass stays empty
    // when neither search finds the class, or when the record has no name.
    if (const ClassRecord *cls = FindClass(d.name)) hostClass = cls->info.name;
  }
  if (hostClass.empty()) {
    Diagnose(where + ": record refused: " + (d.name ? std::string(d.name) : "(no name)") +
             " is no class that can be extended");
    return;
  }
  auto extension = std::make_unique<ExtensionRecord>();
  extension->hostClass = hostClass;
  if (!ReadMethodTable(d.methods, "method", &extension->methods, &error)) {
    Diagnose(where + ": extension of " + hostClass + " refused: " + error);
    return;
  }
  if (!d.properties.empty() || !d.sharedProperties.empty() || !d.sharedMethods.empty()) {
    Diagnose(where + ": extension of " + hostClass + ": only methods can be added; the rest was ignored");
  }
  // Extension methods get the extended value as their first argument, like instance methods. The
  // extension already sits in its own heap block, so moving the pointer into extensions_ leaves
  // the prepared calls valid.
  if (!PrepareMethods(extension->methods, true, &extension->callables)) {
    Diagnose(where + ": extension of " + hostClass + " refused: a method's signature cannot be called");
    return;
  }
  extensions_.push_back(std::move(extension));
  overloads_.clear();
}

size_t OverloadHash::Hash(const void *scope, std::string_view name) {
  size_t h = std::hash<const void *>()(scope);
  // Setting bit 0x20 folds ASCII case, so "Foo" and "foo" get the same hash, as keys that compare
  // equal must. A few other characters fall together too, such as '@' and '`'; that only costs a
  // collision, because OverloadEqual compares the names themselves.
  for (char c : name) h = h * 131 + static_cast<unsigned char>(c | 0x20);
  return h;
}

bool OverloadEqual::Same(std::string_view a, std::string_view b) { return SameName(a, b); }

// Null means nothing is cached, which is different from a cached empty list. The shared pointer
// keeps a list alive for its holder even if a registration clears the cache meanwhile.
std::shared_ptr<const Overloads> Core::CachedOverloads(const void *scope, std::string_view name) const {
  auto it = overloads_.find(OverloadProbe{scope, name});
  return it == overloads_.end() ? nullptr : it->second;
}

std::shared_ptr<const Overloads> Core::CacheOverloads(const void *scope, std::string_view name, Overloads overloads) {
  auto list = std::make_shared<const Overloads>(std::move(overloads));
  // The key gets its own copy of the name, since the view may not outlast the call. A list already
  // cached under the key is replaced.
  overloads_[OverloadKey{scope, std::string(name)}] = list;
  return list;
}

const ClassRecord *Core::FindClass(std::string_view name) const {
  for (const auto &c : classes_) {
    if (SameName(c->info.name, name)) return c.get();
  }
  return nullptr;
}

// Gives the extensions in the order they were registered. Only the named class is searched, not
// its superclasses. The pointers remain owned by extensions_.
std::vector<const ExtensionRecord *> Core::Extensions(std::string_view hostClass) const {
  std::vector<const ExtensionRecord *> found;
  for (const auto &e : extensions_) {
    if (SameName(e->hostClass, hostClass)) found.push_back(e.get());
  }
  return found;
}

}  // namespace hostemu::detail
