// What a program can name besides its variables: the classes and members
// registered with the host (the plugin's whole vocabulary, read from its
// records) and the exception classes of the language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "types.h"

namespace hostrun {

enum class MemberKind { Instance, Shared, Extension };

struct MethodRef {
  const hostemu::MethodInfo *info = nullptr;
  std::string owner;  // the class whose record declares it, or the host class an extension extends
  MemberKind kind = MemberKind::Instance;
};

struct PropertyRef {
  const hostemu::PropertyInfo *info = nullptr;
  std::string owner;
};

class Vocabulary {
 public:
  explicit Vocabulary(const hostemu::Host &host) : host_(host) {}

  // A class by any spelling of its name, as it is registered; nullopt for none.
  std::optional<std::string> ClassNamed(std::string_view name) const;
  // Whether a class is the other one or inherits from it.
  bool IsA(std::string_view derived, std::string_view base) const { return Steps(derived, base) >= 0; }
  // How many steps lead from a class up to base (0 for itself), or -1.
  int Steps(std::string_view derived, std::string_view base) const;
  bool IsException(std::string_view cls) const { return IsA(cls, "RuntimeException"); }
  // A registered class that New can make: one that the host knows, not an exception.
  bool CanInstantiate(std::string_view cls) const;

  std::optional<PropertyRef> FindProperty(const Type &receiver, std::string_view name) const;
  // Instance methods of an object's class chain and the extensions of those
  // classes, or the extension methods of a host type; a subclass's method
  // hides its superclass's with the same parameters.
  std::vector<MethodRef> FindMethods(const Type &receiver, std::string_view name) const;
  std::vector<MethodRef> FindSharedMethods(std::string_view cls, std::string_view name) const;
  // The names of the properties and methods a receiver has (shared ones
  // when shared is set), for suggestions in messages.
  std::vector<std::string> MemberNames(const Type &receiver, bool shared = false) const;
  std::vector<std::string> ExceptionClassNames() const;

 private:
  std::optional<std::string> SuperOf(std::string_view cls) const;
  std::vector<std::string> Chain(std::string_view cls) const;
  void AddExtensions(std::string_view hostClass, std::string_view name, std::vector<MethodRef> *out) const;

  const hostemu::Host &host_;
};

}  // namespace hostrun
