/*
 * Turns a member name and a list of values into a C call on a plugin function. The entry points
 * collect the overloads of the name, cached per scope in the Core, and Dispatch picks one, appends
 * the defaults and runs Invoke inside Guarded, which sets the pending exception of an interrupted
 * call aside. A bound call splits this in two: BindCall does the lookup and the choice once, and
 * InvokeBound rechecks the host, the receiver and the values before it calls. A call that cannot
 * be made is reported as text in the result's error, while an exception the plugin raises is
 * described in its exception field.
 */
#include "calls.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "declaration.h"
#include "ffi_types.h"
#include "overload.h"

namespace hostemu::detail {
namespace {

// One argument or result as it crosses into C.
union Slot {
  int32_t i32;
  int64_t i64;
  int8_t b;
  void *p;
};

// libffi widens small results to a full register.
union Result {
  // Integer and Boolean results are read through this member and then narrowed, because libffi
  // stores a whole register even for a one-byte result.
  ffi_sarg s;
  int64_t i64;
  void *p;
};

// The member a call is about, spelled out only for messages.
struct MemberName {
  // Both views are borrowed, so the class name and the member name must outlive the call they
  // describe.
  std::string_view owner;
  std::string_view name;
  std::string text() const { return std::string(owner) + "." + std::string(name); }
};

// Room for a call's arguments, on the stack for the usual few.
template <class T>
class Scratch {
 public:
  // The inline array starts uninitialised, so the loop clears the slots in use whichever storage
  // was picked.
  explicit Scratch(size_t n) : data_(n <= kInline ? inline_ : (heap_.resize(n), heap_.data())) {
    for (size_t i = 0; i < n; ++i) data_[i] = T{};
  }
  T &operator[](size_t i) { return data_[i]; }
  T *data() { return data_; }

 private:
  // Invoke asks for one slot more than there are parameters, for the receiver: 11 parameters need
  // 12 slots and stay on the stack, 12 parameters need 13 and go to the heap.
  static constexpr size_t kInline = 12;
  T inline_[kInline];
  // Must stay declared before data_: members are initialised in declaration order, and the
  // initialiser of data_ resizes this vector.
  std::vector<T> heap_;
  T *data_;
};

// Gives the class the instance really has, not the declared one; null for other kinds and for a
// handle that AsObject does not recognise.
const ClassRecord *ClassOfHandle(const Value &v) {
  HostObject *o = v.kind() == Kind::Object ? AsObject(static_cast<REALobject>(v.handle())) : nullptr;
  return o ? o->cls : nullptr;
}

std::string TypeOfValue(const Value &v) {
  if (const ClassRecord *cls = ClassOfHandle(v)) return cls->info.name;
  return KindName(v.kind());
}

std::string ArgumentList(std::span<const Value> args) {
  std::string text = "(";
  for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + TypeOfValue(args[i]);
  return text + ")";
}

// The counterpart of ArgumentList for binding, when there are types but no values yet.
std::string TypeList(const std::vector<ArgumentType> &types) {
  std::string text = "(";
  for (size_t i = 0; i < types.size(); ++i) text += (i ? ", " : "") + TypeName(types[i].type);
  return text + ")";
}

// A value as the overload resolver sees it: its kind, and an object's own class.
ArgumentType TypeOf(const Value &v) {
  ArgumentType arg;
  arg.type.kind = v.kind();
  if (const ClassRecord *cls = ClassOfHandle(v)) arg.type.className = cls->info.name;
  arg.isVariable = true;  // every argument comes back in the call's result
  return arg;
}

std::vector<ArgumentType> TypesOf(const std::vector<Value> &args) {
  std::vector<ArgumentType> types;
  types.reserve(args.size());
  for (const Value &v : args) types.push_back(TypeOf(v));
  return types;
}

// The returned function counts the steps up the superclass chain: 0 for the class itself, 1 for
// its direct superclass, -1 when base is not above derived or either name is unknown. It holds
// core by reference and must not outlive it.
ClassDistance DistanceIn(const Core &core) {
  return [&core](std::string_view derived, std::string_view base) {
    const ClassRecord *target = core.FindClass(base);
    int steps = 0;
    for (const ClassRecord *c = core.FindClass(derived); c && target; c = c->super, ++steps) {
      if (c == target) return steps;
    }
    return -1;
  };
}

// A negative conversion cost means that there is no conversion at all; whatever the cost
// otherwise, the value fits.
bool Fits(const Core &core, const Type &type, const Value &v) {
  return ConversionCost(TypeOf(v).type, type, DistanceIn(core)) >= 0;
}

// The declaration is added when there is a single candidate, since with several no one of them is
// the one the caller meant.
std::string Incompatible(const Overloads &candidates, const std::string &argList, const MemberName &what) {
  std::string error = "Parameters are not compatible with this function: " + what.text() + argList;
  if (candidates.size() == 1) error += "; it is declared " + candidates[0]->method->declaration;
  return error;
}

// The one best candidate, or null with the reason.
// `argList` spells the argument types out for messages.
const Callable *Choose(const Core &core, const Overloads &candidates, const std::vector<ArgumentType> &types,
                       const std::string &argList, const MemberName &what, std::string *error) {
  if (candidates.empty()) {
    *error = "This method or property does not exist: " + what.text();
    return nullptr;
  }
  // Filled in the order of the candidates, because the index that ChooseOverload gives is used
  // below to pick from that list.
  std::vector<const Signature *> signatures;
  signatures.reserve(candidates.size());
  for (const Callable *c : candidates) signatures.push_back(&c->method->signature);
  OverloadChoice choice = ChooseOverload(signatures, types, DistanceIn(core));
  if (choice.ambiguous) {
    *error = "There are several methods " + what.text() + " that take " + argList +
             " and it is not clear which one is meant";
    return nullptr;
  }
  if (choice.index < 0) {
    *error = Incompatible(candidates, argList, what);
    return nullptr;
  }
  return candidates[static_cast<size_t>(choice.index)];
}

// The candidate a caller chose before the call, once the values it passes
// are seen to fit its parameters; null with the reason.
const Callable *Chosen(const Core &core, const Overloads &candidates, const MethodInfo &chosen,
                       const std::vector<Value> &args, const MemberName &what, std::string *error) {
  // The caller's choice is matched by address, so it has to be the very MethodInfo the plugin's
  // member was registered with; an equal copy is not found.
  const Callable *found = nullptr;
  for (const Callable *c : candidates) {
    if (c->method == &chosen) found = c;
  }
  if (!found) {
    *error = "This method or property does not exist: " + what.text() + " declared " + chosen.declaration;
    return nullptr;
  }
  const std::vector<Param> &params = chosen.signature.params;
  // Too many values fail at once. Otherwise every parameter is looked at: with 1 value for 3
  // parameters, the first must accept the value and the other two must have defaults, which
  // FillDefaults relies on.
  bool fits = args.size() <= params.size();
  for (size_t i = 0; fits && i < params.size(); ++i) {
    fits = i < args.size() ? Fits(core, params[i].type, args[i]) : params[i].defaultText.has_value();
  }
  if (!fits) {
    *error = Incompatible({found}, ArgumentList(args), what);
    return nullptr;
  }
  return found;
}

// Appends the members called name that are not hidden by one already in the list, so callers must
// add the most derived class first. The list keeps addresses of elements of callables, and that
// vector must not reallocate while the list is in use.
void AddCandidates(const std::vector<Callable> &callables, std::string_view name, Overloads *candidates) {
  for (const Callable &c : callables) {
    if (!SameName(c.method->signature.name, name)) continue;
    // A subclass's member hides the one of the same parameters above it.
    bool hidden = false;
    for (const Callable *earlier : *candidates) {
      hidden = hidden || SameParamTypes(earlier->method->signature, c.method->signature);
    }
    if (!hidden) candidates->push_back(&c);
  }
}

// The value a parameter's default gives; a default string is a new one each time.
Value DefaultOf(Core &core, const Type &type, const DefaultValue &d) {
  // The kinds without a case, such as objects, get nil as their default.
  switch (type.kind) {
    case Kind::Integer: return Value::Integer(static_cast<int32_t>(d.number));
    case Kind::Int64: return Value::Int64(d.number);
    case Kind::Boolean: return Value::Boolean(d.number != 0);
    // The reference that NewString returns passes to the Value, which gives it up when the
    // argument is dropped.
    case Kind::String:
      return Value::Adopt(Kind::String,
                          core.NewString(d.text.data(), static_cast<int32_t>(d.text.size()), kREALTextEncodingUTF8));
    default: return Value();
  }
}

// Starts after the values given, so 1 value for 3 parameters appends the defaults of parameters 1
// and 2. Each of those must have a default that parses, since both results are dereferenced
// unchecked; the overload has to be chosen first.
void FillDefaults(Core &core, const Signature &signature, std::vector<Value> *args) {
  for (size_t i = args->size(); i < signature.params.size(); ++i) {
    const Param &p = signature.params[i];
    args->push_back(DefaultOf(core, p.type, *ParseDefault(p.type, *p.defaultText, nullptr)));
  }
}

// A handle is lent, not handed over: the Value keeps its reference and must live until the C call
// returns.
Slot ToC(const Type &type, const Value &v) {
  Slot s{};
  switch (type.kind) {
    case Kind::Integer: s.i32 = v.integer(); break;
    case Kind::Int64: s.i64 = v.int64(); break;
    case Kind::Boolean: s.b = v.boolean() ? 1 : 0; break;
    case Kind::Nil: break;
    default: s.p = v.handle(); break;
  }
  return s;
}

// libffi wants the address of each argument and reads as many bytes there as the prepared call
// says.
void *AddressIn(Slot &s, Kind kind) {
  switch (kind) {
    case Kind::Integer: return &s.i32;
    case Kind::Int64: return &s.i64;
    case Kind::Boolean: return &s.b;
    default: return &s.p;
  }
}

// A handle the plugin hands over as a result, checked against the declared
// type: the declared class, a subclass, or a superclass of it.
Value TakeHandle(Core &core, const Type &declared, void *handle, const MemberName &what, std::string *error) {
  if (!handle) return Value();
  // A dead handle is recorded as a fault of the plugin and read as nil; the call's error text
  // stays untouched.
  if (!core.Valid(declared.kind, handle)) {
    core.Fault(what.text() + " gave a handle that is no live " + TypeName(declared));
    return Value();
  }
  // From here on the Value owns the reference the plugin handed over, so the early return for a
  // wrong class gives it up as well.
  Value v = Value::Adopt(declared.kind, handle);
  if (declared.kind != Kind::Object) return v;
  const ClassRecord *actual = ClassOfHandle(v);
  const ClassRecord *target = core.FindClass(declared.className);
  // The test runs both ways. With B declared, B's superclass A and its subclass C both pass, while
  // another subclass of A is refused, as is any instance when the declared class is unknown.
  if (!target || !(actual->IsA(target) || target->IsA(actual))) {
    *error =
        what.text() + " gave an instance of " + actual->info.name + " where " + declared.className + " was declared";
    return Value();
  }
  return v;
}

Value FromResult(Core &core, const Type &type, const Result &r, const MemberName &what, std::string *error) {
  switch (type.kind) {
    case Kind::Nil: return Value();
    case Kind::Integer: return Value::Integer(static_cast<int32_t>(r.s));
    case Kind::Int64: return Value::Int64(r.i64);
    // Just the low byte counts: a register holding 0x100 reads as false, one holding 0x101 as
    // true.
    case Kind::Boolean: return Value::Boolean(static_cast<int8_t>(r.s) != 0);
    default: return TakeHandle(core, type, r.p, what, error);
  }
}

// Calls a prepared plugin function with a value for every parameter; ByRef
// ones come back updated. An exception the plugin raises stays pending.
Value Invoke(Core &core, const Callable &c, void *receiver, Value *args, const MemberName &what, std::string *error) {
  // Expects args to hold one value per parameter, defaults included. The receiver takes the slot
  // after the last parameter but comes first in the list libffi reads: with 2 parameters, values
  // is the address of slot 2, then of slot 0, then of slot 1.
  const Signature &signature = c.method->signature;
  size_t n = signature.params.size();
  Scratch<Slot> slots(n + 1);
  Scratch<Slot> byRef(n);
  Scratch<void *> values(n + 1);
  size_t next = 0;
  if (c.takesReceiver) {
    slots[n].p = receiver;
    values[next++] = &slots[n].p;
  }
  for (size_t i = 0; i < n; ++i) {
    const Param &p = signature.params[i];
    // A ByRef parameter is a pointer in C, so there is one more level: byRef holds the value, the
    // slot holds the address of that value, and libffi gets the address of the slot. The plugin
    // writes into byRef, which is read back after the call.
    if (p.byRef) {
      byRef[i] = ToC(p.type, args[i]);
      slots[i].p = AddressIn(byRef[i], p.type.kind);
      values[next++] = &slots[i].p;
    } else {
      slots[i] = ToC(p.type, args[i]);
      values[next++] = AddressIn(slots[i], p.type.kind);
    }
  }
  Result r{};
  ffi_call(const_cast<ffi_cif *>(&c.cif), c.method->function, &r, values.data());
  for (size_t i = 0; i < n; ++i) {
    const Param &p = signature.params[i];
    if (!p.byRef) continue;
    Value &arg = args[i];
    switch (p.type.kind) {
      case Kind::Integer: arg = Value::Integer(byRef[i].i32); break;
      case Kind::Int64: arg = Value::Int64(byRef[i].i64); break;
      case Kind::Boolean: arg = Value::Boolean(byRef[i].b != 0); break;
      // An unchanged handle leaves the argument alone, since it still owns its reference; adopting
      // it again would count one reference twice.
      default:
        // A new handle in a ByRef parameter is handed over like a result.
        if (byRef[i].p != arg.handle()) arg = TakeHandle(core, p.type, byRef[i].p, what, error);
        break;
    }
  }
  // Converted last and into the same error text, so a result of the wrong class replaces the
  // message about a ByRef handle.
  return FromResult(core, signature.result, r, what, error);
}

// Takes over the caller's reference to the exception, which ends up in info.object. Classes not
// derived from the runtime exception have no message or number to read, so just their name is
// filled in.
ExceptionInfo Describe(Core &core, HostObject *exception) {
  ExceptionInfo info;
  info.className = exception->cls->info.name;
  const ClassRecord *runtime = core.runtimeException();
  if (exception->cls->IsA(runtime)) {
    // The message must be the first property of the runtime exception class and the error number
    // the second, as they are read by position here.
    Value message = core.ReadStandard(exception, runtime, runtime->info.properties[0]);
    if (HostString *s = AsString(static_cast<REALstring>(message.handle()))) {
      info.message = std::string(s->text(), static_cast<size_t>(s->length()));
      info.messageEncoding = s->encoding;
    }
    info.errorNumber = core.ReadStandard(exception, runtime, runtime->info.properties[1]).integer();
  }
  info.object = Value::Adopt(Kind::Object, exception);
  return info;
}

// Runs a call into the plugin as a call of its own: exceptions pending from
// an interrupted call are kept aside, and those it raises are reported.
template <class F>
void Guarded(Core &core, CallResult *result, F call) {
  // The order matters: if the outer exception were put back before the second TakePending, it
  // would be reported as raised by this call.
  HostObject *outer = core.TakePending();
  call();
  if (HostObject *raised = core.TakePending()) result->exception = Describe(core, raised);
  core.RestorePending(outer);
}

// The values move in and come back in result.args, also when no overload is found. After a call
// they include the defaults: 1 value passed to a method with 3 parameters returns 3.
CallResult Dispatch(Core &core, const Overloads &candidates, void *receiver, std::vector<Value> args,
                    const MemberName &what, const MethodInfo *chosen) {
  CallResult result;
  const Callable *c = nullptr;
  // Without any candidate, Choose gives the message that the member does not exist, whether or not
  // the caller picked an overload.
  if (chosen && !candidates.empty()) {
    c = Chosen(core, candidates, *chosen, args, what, &result.error);
  } else {
    c = Choose(core, candidates, TypesOf(args), ArgumentList(args), what, &result.error);
  }
  if (c) {
    FillDefaults(core, c->method->signature, &args);
    Guarded(core, &result, [&] { result.value = Invoke(core, *c, receiver, args.data(), what, &result.error); });
  }
  result.args = std::move(args);
  return result;
}

// The overloads of a name in a scope, collected on first use.
template <class Collect>
std::shared_ptr<const Overloads> OverloadsOf(Core &core, const void *scope, std::string_view name, Collect collect) {
  // The scope is just an address used as a key together with the name, so different kinds of
  // lookup need different addresses. The cached list is shared, and a caller holds on to it for as
  // long as it reads it.
  std::shared_ptr<const Overloads> found = core.CachedOverloads(scope, name);
  if (found) return found;
  Overloads overloads;
  collect(&overloads);
  return core.CacheOverloads(scope, name, std::move(overloads));
}

// What extensions of a host class are kept under: the class itself, or one
// of the built-in classes.
const void *ExtensionScope(const Core &core, std::string_view hostClass) {
  static const char *const kBuiltIn[] = {"FolderItem", "MemoryBlock", "String"};
  // The loop variable has to be a reference: its address is the cache key, and it must be that of
  // the static array's element, not of a copy that lives for one turn of the loop.
  for (const char *const &name : kBuiltIn) {
    if (SameName(name, hostClass)) return &name;
  }
  const ClassRecord *cls = core.FindClass(hostClass);
  // The address of info, because those of methods and sharedMethods are already keys for the
  // instance and shared lookups of the same class.
  return cls ? &cls->info : nullptr;
}

// The instance methods a receiver of cls has: its class chain's and their extensions'.
std::shared_ptr<const Overloads> InstanceOverloads(Core &core, const ClassRecord *cls, std::string_view method) {
  return OverloadsOf(core, &cls->methods, method, [&](Overloads *found) {
    // Nearest first, as AddCandidates needs: a class's own method hides an extension of that class
    // with the same parameters, and both hide whatever a superclass has.
    for (const ClassRecord *c = cls; c; c = c->super) {
      AddCandidates(c->methods, method, found);
      for (const ExtensionRecord *e : core.Extensions(c->info.name)) AddCandidates(e->callables, method, found);
    }
  });
}

std::shared_ptr<const Overloads> ExtensionOverloads(Core &core, const void *scope, std::string_view hostClass,
                                                    std::string_view method) {
  // Takes the extensions of this one class and does not climb to its superclasses, unlike the
  // lookup for instances.
  return OverloadsOf(core, scope, method, [&](Overloads *found) {
    for (const ExtensionRecord *e : core.Extensions(hostClass)) AddCandidates(e->callables, method, found);
  });
}

std::shared_ptr<const Overloads> SharedOverloads(Core &core, const ClassRecord *cls, std::string_view method) {
  return OverloadsOf(core, &cls->sharedMethods, method, [&](Overloads *found) {
    for (const ClassRecord *c = cls; c; c = c->super) AddCandidates(c->sharedMethods, method, found);
  });
}

// What the language does with a member access on nil.
CallResult NilObject(Core &core, std::vector<Value> args) {
  CallResult result;
  // The exception is never pending: it goes straight from NewObject into the result, and Describe
  // takes over its reference.
  HostObject *exception = core.NewObject(core.FindClass("NilObjectException"));
  if (exception) result.exception = Describe(core, exception);
  result.args = std::move(args);
  return result;
}

HostObject *ObjectOf(const Value &v) { return AsObject(static_cast<REALobject>(v.handle())); }

// Null sends the caller on to the class lookup. The three kinds named here have no class chain to
// search, and their methods come from extensions alone.
const char *HostClassOf(Kind kind) {
  switch (kind) {
    case Kind::String: return "String";
    case Kind::MemoryBlock: return "MemoryBlock";
    case Kind::FolderItem: return "FolderItem";
    default: return nullptr;
  }
}

// Calls a property's getter or setter, or does the standard accessor's work.
Value Read(Core &core, HostObject *o, const ClassRecord *owner, const PropertyRecord &p, const MemberName &what,
           std::string *error) {
  // The owner is the class that declares the property, which may be a superclass of the object's
  // class, and the standard accessor is told it along with the object.
  if (p.standardGetter) return core.ReadStandard(o, owner, *p.info);
  void *receiver = o;
  int32_t param = p.info->param;
  // A getter takes the object and the param number from the property's declaration, in this order.
  void *values[] = {&receiver, &param};
  Result r{};
  ffi_call(const_cast<ffi_cif *>(&p.getterCif), p.info->getter, &r, values);
  return FromResult(core, p.info->type, r, what, error);
}

void Write(Core &core, HostObject *o, const ClassRecord *owner, const PropertyRecord &p, const Value &value) {
  if (p.standardSetter) {
    core.WriteStandard(o, owner, *p.info, value);
    return;
  }
  void *receiver = o;
  int32_t param = p.info->param;
  Slot slot = ToC(p.info->type, value);
  // A setter takes the same two arguments as a getter and then the value, whose handle is lent for
  // the length of the call.
  void *values[] = {&receiver, &param, AddressIn(slot, p.info->type.kind)};
  Result r{};
  ffi_call(const_cast<ffi_cif *>(&p.setterCif), p.info->setter, &r, values);
}

// Finds a property to assign and checks the value; an error text when it cannot be.
const PropertyRecord *Assignable(const Core &core, HostObject *o, std::string_view property, const Value &value,
                                 const ClassRecord **owner, std::string *error) {
  // The checks go from missing to read-only to wrong type, so the message names the first
  // obstacle. A property without a setter function counts as read-only even before its standard
  // accessor is considered.
  const PropertyRecord *p = core.FindProperty(o->cls, property, owner);
  MemberName what{o->cls->info.name, property};
  if (!p) {
    *error = "This method or property does not exist: " + what.text();
  } else if (!p->info->setter) {
    *error = "Cannot assign a value to this property: " + what.text() + " is read-only";
  } else if (!Fits(core, p->info->type, value)) {
    *error = "Type mismatch: " + what.text() + " is " + TypeName(p->info->type) + ", not " + TypeOfValue(value);
  } else {
    return p;
  }
  return nullptr;
}

// Whether a receiver and arguments are of the types a call was bound for.
bool Receives(const BoundCall &site, const Value &receiver) {
  // A kind must match exactly, while an object may also be of a subclass of the bound class, since
  // that still has the bound method.
  if (site.receiverKind != Kind::Object) return receiver.kind() == site.receiverKind;
  const ClassRecord *cls = ClassOfHandle(receiver);
  return cls && cls->IsA(site.receiverClass);
}

// Stricter than Fits: a value must have the very kind that was bound, so an Int64 is refused where
// an Integer was bound even if the parameter could take both. Nil passes for any handle kind. The
// count is that of the bound arguments, without the parameters left to defaults.
bool FitsBound(const BoundCall &site, std::span<const Value> args) {
  if (args.size() != site.argTypes.size()) return false;
  for (size_t i = 0; i < args.size(); ++i) {
    const Value &v = args[i];
    const Kind bound = site.argTypes[i].kind;
    if (v.isNil()) {
      if (bound != Kind::Nil && !IsHandleKind(bound)) return false;
    } else if (v.kind() != bound || (bound == Kind::Object && !ClassOfHandle(v)->IsA(site.argClasses[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<const BoundCall> BindCall(Core &core, std::string_view className, std::string_view method,
                                          const std::vector<ArgumentType> &args, bool shared, std::string *error) {
  // Gives the messages somewhere to go when the caller wants none, so that the code below can
  // write to error without testing it.
  std::string unread;
  if (!error) error = &unread;
  auto site = std::make_shared<BoundCall>();
  site->core = &core;
  // Kept beside the pointer because a later host may be created at the same address; its serial
  // then differs.
  site->serial = core.serial();
  const ClassRecord *cls = core.FindClass(className);
  std::optional<Type> type = ParseType(className, nullptr);
  // A shared call never takes this path, so a name like String then has to be a registered class.
  const bool hostClass = !shared && type && HostClassOf(type->kind);
  if (!hostClass && !cls) {
    *error = "There is no class with this name: " + std::string(className);
    return nullptr;
  }
  std::shared_ptr<const Overloads> candidates;
  if (hostClass) {
    site->owner = TypeName(*type);
    site->receiverKind = type->kind;
    candidates = ExtensionOverloads(core, ExtensionScope(core, site->owner), site->owner, method);
  } else {
    site->owner = cls->info.name;
    // Nil stands for no receiver, and InvokeBound then skips its receiver checks.
    site->receiverKind = shared ? Kind::Nil : Kind::Object;
    site->receiverClass = shared ? nullptr : cls;
    candidates = shared ? SharedOverloads(core, cls, method) : InstanceOverloads(core, cls, method);
  }
  // The callable belongs to a class or extension record, not to the candidate list, so it can be
  // kept when the list is let go.
  site->callable = Choose(core, *candidates, args, TypeList(args), {site->owner, method}, error);
  if (!site->callable) return nullptr;
  for (const ArgumentType &a : args) {
    site->argTypes.push_back(a.type);
    site->argClasses.push_back(a.type.kind == Kind::Object ? core.FindClass(a.type.className) : nullptr);
  }
  const std::vector<Param> &params = site->callable->method->signature.params;
  // Parsed once here, in the order of the parameters left out: with 1 argument for 3 parameters,
  // defaults 0 and 1 belong to parameters 1 and 2. The values themselves are made per call.
  for (size_t i = args.size(); i < params.size(); ++i) {
    site->defaults.push_back(*ParseDefault(params[i].type, *params[i].defaultText, nullptr));
  }
  return site;
}

CallResult InvokeBound(const BoundCall &site, const Value &receiver, std::span<Value> args) {
  // Starts from the active host because the bound one may be destroyed. The pointers are compared
  // first, so a missing or different host is refused before its serial is read.
  Core *core = ActiveCore();
  const Signature &signature = site.callable->method->signature;
  const MemberName what{site.owner, signature.name};
  // One result, returned from every path, so that it is made in place.
  CallResult result;
  const bool hasReceiver = site.receiverKind != Kind::Nil;
  if (core != site.core || core->serial() != site.serial) {
    result.error = what.text() + " was bound in a host that is gone";
  } else if (hasReceiver && receiver.isNil()) {
    // The list of arguments is empty because the values stay in the caller's span, here and in the
    // other paths.
    result = NilObject(*core, {});
  } else if (hasReceiver && !Receives(site, receiver)) {
    result.error = "Type mismatch: " + what.text() + " is called on " + TypeOfValue(receiver);
  } else if (!FitsBound(site, args)) {
    result.error = Incompatible({site.callable}, ArgumentList(args), what);
  } else if (site.defaults.empty()) {
    // With every parameter given, Invoke works on the caller's span itself, and ByRef updates land
    // there directly.
    void *self = site.receiverKind == Kind::Object ? static_cast<void *>(ObjectOf(receiver)) : receiver.handle();
    Guarded(*core, &result,
            [&] { result.value = Invoke(*core, *site.callable, self, args.data(), what, &result.error); });
  } else {
    // The given values and the defaults side by side, for the call's length.
    void *self = site.receiverKind == Kind::Object ? static_cast<void *>(ObjectOf(receiver)) : receiver.handle();
    const size_t given = args.size();
    // The values are moved, not copied, so the caller's span holds emptied ones until they are
    // moved back below.
    std::vector<Value> all(std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
    for (size_t i = given; i < signature.params.size(); ++i) {
      all.push_back(DefaultOf(*core, signature.params[i].type, site.defaults[i - given]));
    }
    Guarded(*core, &result,
            [&] { result.value = Invoke(*core, *site.callable, self, all.data(), what, &result.error); });
    // Returns the given values, with their ByRef updates, and drops the defaults: with 1 given of
    // 3, element 0 goes back and elements 1 and 2 end here. This also runs when the plugin raised
    // an exception.
    std::move(all.begin(), all.begin() + static_cast<ptrdiff_t>(given), args.begin());
  }
  return result;
}

CallResult CallMethod(Core &core, const Value &receiver, std::string_view method, std::vector<Value> args,
                      const MethodInfo *chosen) {
  // Nil is handled before the kinds are told apart, so it raises the exception whatever method is
  // named.
  if (receiver.isNil()) return NilObject(core, std::move(args));
  if (const char *hostClass = HostClassOf(receiver.kind())) {
    return CallExtensionMethod(core, hostClass, receiver, method, std::move(args), chosen);
  }
  HostObject *o = ObjectOf(receiver);
  if (!o) {
    CallResult result;
    result.error = std::string(KindName(receiver.kind())) + " has no methods: " + std::string(method);
    result.args = std::move(args);
    return result;
  }
  // The shared overload list is a temporary that lives to the end of this statement, which covers
  // the whole call.
  return Dispatch(core, *InstanceOverloads(core, o->cls, method), o, std::move(args), {o->cls->info.name, method},
                  chosen);
}

CallResult CallExtensionMethod(Core &core, std::string_view hostClass, const Value &receiver, std::string_view method,
                               std::vector<Value> args, const MethodInfo *chosen) {
  MemberName what{hostClass, method};
  // The result is dereferenced unchecked, so hostClass must be a name that parses as a type.
  Type type = *ParseType(hostClass, nullptr);
  const void *scope = ExtensionScope(core, hostClass);
  // Unlike CallMethod, a nil receiver is let through here, and the extension method gets a null
  // handle.
  if (!scope || (!receiver.isNil() && !Fits(core, type, receiver))) {
    CallResult result;
    result.error = scope ? "Type mismatch: " + what.text() + " is called on " + TypeOfValue(receiver)
                         : "There is no class with this name: " + std::string(hostClass);
    result.args = std::move(args);
    return result;
  }
  return Dispatch(core, *ExtensionOverloads(core, scope, hostClass, method), receiver.handle(), std::move(args), what,
                  chosen);
}

CallResult CallSharedMethod(Core &core, std::string_view className, std::string_view method, std::vector<Value> args,
                            const MethodInfo *chosen) {
  const ClassRecord *cls = core.FindClass(className);
  if (!cls) {
    CallResult result;
    result.error = "There is no class with this name: " + std::string(className);
    result.args = std::move(args);
    return result;
  }
  // No receiver to pass, and the lookup covers the shared methods of the class and its
  // superclasses but no extensions.
  return Dispatch(core, *SharedOverloads(core, cls, method), nullptr, std::move(args), {cls->info.name, method},
                  chosen);
}

CallResult GetProperty(Core &core, const Value &object, std::string_view property) {
  if (object.isNil()) return NilObject(core, {});
  CallResult result;
  HostObject *o = ObjectOf(object);
  if (!o) {
    result.error = std::string(KindName(object.kind())) + " has no properties: " + std::string(property);
    return result;
  }
  const ClassRecord *owner = nullptr;
  const PropertyRecord *p = core.FindProperty(o->cls, property, &owner);
  MemberName what{o->cls->info.name, property};
  if (!p) {
    result.error = "This method or property does not exist: " + what.text();
    return result;
  }
  // A getter may be plugin code, so it runs guarded like a method, and an exception it raises
  // lands in the result.
  Guarded(core, &result, [&] { result.value = Read(core, o, owner, *p, what, &result.error); });
  return result;
}

// The value comes back as the one entry of result.args on every path, also for a nil object or a
// refused assignment.
CallResult SetProperty(Core &core, const Value &object, std::string_view property, Value value) {
  if (object.isNil()) return NilObject(core, {std::move(value)});
  CallResult result;
  HostObject *o = ObjectOf(object);
  const ClassRecord *owner = nullptr;
  const PropertyRecord *p = nullptr;
  if (!o) {
    result.error = std::string(KindName(object.kind())) + " has no properties: " + std::string(property);
  } else if ((p = Assignable(core, o, property, value, &owner, &result.error))) {
    Guarded(core, &result, [&] { Write(core, o, owner, *p, value); });
  }
  result.args.push_back(std::move(value));
  return result;
}

std::string AssignProperty(Core &core, HostObject *object, std::string_view property, const Value &value) {
  std::string error;
  const ClassRecord *owner = nullptr;
  // Nothing is written unless all checks pass. Object must not be null, since its class is read at
  // once.
  if (const PropertyRecord *p = Assignable(core, object, property, value, &owner, &error)) {
    Write(core, object, owner, *p, value);
  }
  return error;
}

}  // namespace hostemu::detail
