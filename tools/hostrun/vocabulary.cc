/*
 * Resolves class and member names by combining two sources: the host's registered records and a
 * fixed table of exception classes. Class lookups consult the table first, so its spelling and
 * superclass win over a host record of the same name. Member lookups on objects and shared methods
 * walk the list built by Chain, from the class itself up to its root, and collect matches in that
 * order. Hiding depends on this order, because the first method added with a given parameter list
 * keeps its place.
 */
#include "vocabulary.h"

#include "source.h"

namespace hostrun {
namespace {

// The exception classes the language has, whether or not the host registers
// them as classes: hostrun raises OutOfBoundsException itself.
struct ExceptionClass {
  std::string_view name;
  std::string_view super;  // empty for the root
};
constexpr ExceptionClass kExceptionClasses[] = {
    {"RuntimeException", ""},
    {"NilObjectException", "RuntimeException"},
    {"OutOfMemoryException", "RuntimeException"},
    {"OutOfBoundsException", "RuntimeException"},
    {"IOException", "RuntimeException"},
    {"InvalidArgumentException", "RuntimeException"},
    {"StackOverflowException", "RuntimeException"},
    {"UnsupportedOperationException", "RuntimeException"},
    {"TypeMismatchException", "RuntimeException"},
};

const ExceptionClass *FindExceptionClass(std::string_view name) {
  for (const ExceptionClass &c : kExceptionClasses) {
    if (SameName(c.name, name)) return &c;
  }
  return nullptr;
}

// Compares types after FromHost, so two host types that convert to the same Type count as equal.
// Names and return types play no part; callers filter by name first.
bool SameParameters(const hostemu::Signature &a, const hostemu::Signature &b) {
  if (a.params.size() != b.params.size()) return false;
  for (size_t i = 0; i < a.params.size(); ++i) {
    if (FromHost(a.params[i].type) != FromHost(b.params[i].type) || a.params[i].byRef != b.params[i].byRef) {
      return false;
    }
  }
  return true;
}

// The earlier entry wins, so callers must add from the most derived level upward. If a subclass
// and its superclass both take one parameter of the same type, only the subclass's stays; if one
// of them takes it byRef, both stay as overloads.
void AddUnhidden(MethodRef method, std::vector<MethodRef> *out) {
  for (const MethodRef &seen : *out) {
    if (SameParameters(seen.info->signature, method.info->signature)) return;
  }
  out->push_back(std::move(method));
}

}  // namespace

std::optional<std::string> Vocabulary::ClassNamed(std::string_view name) const {
  if (const ExceptionClass *e = FindExceptionClass(name)) return std::string(e->name);
  if (const hostemu::ClassInfo *c = host_.FindClass(name)) return c->name;
  return std::nullopt;
}

std::optional<std::string> Vocabulary::SuperOf(std::string_view cls) const {
  if (const ExceptionClass *e = FindExceptionClass(cls)) {
    if (e->super.empty()) return std::nullopt;
    return std::string(e->super);
  }
  const hostemu::ClassInfo *c = host_.FindClass(cls);
  if (!c || !c->super) return std::nullopt;
  return c->super->name;
}

// Starts from the registered spelling, so an unknown class gives an empty chain. "IOException"
// gives IOException, RuntimeException.
std::vector<std::string> Vocabulary::Chain(std::string_view cls) const {
  std::vector<std::string> chain;
  for (std::optional<std::string> c = ClassNamed(cls); c; c = SuperOf(*c)) chain.push_back(*c);
  return chain;
}

// The index in the chain is the distance: IOException to RuntimeException is 1. An unknown derived
// class gives -1 even when compared with itself.
int Vocabulary::Steps(std::string_view derived, std::string_view base) const {
  std::vector<std::string> chain = Chain(derived);
  for (size_t i = 0; i < chain.size(); ++i) {
    if (SameName(chain[i], base)) return static_cast<int>(i);
  }
  return -1;
}

bool Vocabulary::CanInstantiate(std::string_view cls) const {
  // Both tests are needed, since the host may register an exception class too.
  return host_.FindClass(cls) != nullptr && !IsException(cls);
}

std::optional<PropertyRef> Vocabulary::FindProperty(const Type &receiver, std::string_view name) const {
  if (receiver.kind != TypeKind::Object) return std::nullopt;
  for (const std::string &level : Chain(receiver.className)) {
    const hostemu::ClassInfo *c = host_.FindClass(level);
    // An exception class in the chain may have no host record; the walk goes on to its superclass.
    if (!c) continue;
    for (const hostemu::PropertyInfo &p : c->properties) {
      if (SameName(p.name, name)) return PropertyRef{&p, c->name};
    }
  }
  return std::nullopt;
}

void Vocabulary::AddExtensions(std::string_view hostClass, std::string_view name, std::vector<MethodRef> *out) const {
  for (const hostemu::MethodInfo *m : host_.ExtensionMethods(hostClass)) {
    if (SameName(m->signature.name, name)) AddUnhidden({m, std::string(hostClass), MemberKind::Extension}, out);
  }
}

std::vector<MethodRef> Vocabulary::FindMethods(const Type &receiver, std::string_view name) const {
  std::vector<MethodRef> found;
  if (receiver.kind != TypeKind::Object) {
    AddExtensions(TypeName(receiver), name, &found);
    return found;
  }
  for (const std::string &level : Chain(receiver.className)) {
    if (const hostemu::ClassInfo *c = host_.FindClass(level)) {
      for (const hostemu::MethodInfo &m : c->methods) {
        if (SameName(m.signature.name, name)) AddUnhidden({&m, c->name, MemberKind::Instance}, &found);
      }
    }
    // Added after the level's own methods, so a method hides an extension with the same
    // parameters, yet an extension of a subclass hides a superclass's method.
    AddExtensions(level, name, &found);
  }
  return found;
}

std::vector<MethodRef> Vocabulary::FindSharedMethods(std::string_view cls, std::string_view name) const {
  std::vector<MethodRef> found;
  for (const std::string &level : Chain(cls)) {
    const hostemu::ClassInfo *c = host_.FindClass(level);
    if (!c) continue;
    for (const hostemu::MethodInfo &m : c->sharedMethods) {
      if (SameName(m.signature.name, name)) AddUnhidden({&m, c->name, MemberKind::Shared}, &found);
    }
  }
  return found;
}

// Hidden and overloaded members are not filtered, so a name can appear more than once. For a
// receiver that is not an object, shared has no effect.
std::vector<std::string> Vocabulary::MemberNames(const Type &receiver, bool shared) const {
  std::vector<std::string> names;
  auto addExtensions = [&](std::string_view hostClass) {
    for (const hostemu::MethodInfo *m : host_.ExtensionMethods(hostClass)) names.push_back(m->signature.name);
  };
  if (receiver.kind != TypeKind::Object) {
    addExtensions(TypeName(receiver));
    return names;
  }
  for (const std::string &level : Chain(receiver.className)) {
    if (const hostemu::ClassInfo *c = host_.FindClass(level)) {
      for (const hostemu::MethodInfo &m : shared ? c->sharedMethods : c->methods) names.push_back(m.signature.name);
      if (!shared) {
        for (const hostemu::PropertyInfo &p : c->properties) names.push_back(p.name);
      }
    }
    if (!shared) addExtensions(level);
  }
  return names;
}

std::vector<std::string> Vocabulary::ExceptionClassNames() const {
  std::vector<std::string> names;
  for (const ExceptionClass &c : kExceptionClasses) names.emplace_back(c.name);
  return names;
}

}  // namespace hostrun
