// Calls into the plugin by the declarations it registered: member lookup,
// overload resolution, defaults, and the call itself through libffi.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core.h"
#include "declaration.h"
#include "overload.h"

namespace hostemu::detail {

// With `chosen`, the overload the caller picked: the values need only fit it.
CallResult CallMethod(Core &core, const Value &receiver, std::string_view method, std::vector<Value> args,
                      const MethodInfo *chosen);
CallResult CallExtensionMethod(Core &core, std::string_view hostClass, const Value &receiver, std::string_view method,
                               std::vector<Value> args, const MethodInfo *chosen);
CallResult CallSharedMethod(Core &core, std::string_view className, std::string_view method, std::vector<Value> args,
                            const MethodInfo *chosen);
CallResult GetProperty(Core &core, const Value &object, std::string_view property);
CallResult SetProperty(Core &core, const Value &object, std::string_view property, Value value);

// Assigns a property for an entry point of the plugin's: an exception a
// plugin setter raises stays pending for the plugin's caller. Gives an error
// message, or an empty text.
std::string AssignProperty(Core &core, HostObject *object, std::string_view property, const Value &value);

// A call bound once (Host::Bind): the overload chosen, and what each call
// still checks of the values it is given.
struct BoundCall {
  Core *core = nullptr;
  uint64_t serial = 0;  // of the host it was bound in
  const Callable *callable = nullptr;
  std::string owner;                            // the class, for messages
  Kind receiverKind = Kind::Nil;                // Nil: a shared method
  const ClassRecord *receiverClass = nullptr;   // for an object receiver
  std::vector<Type> argTypes;                   // as bound
  std::vector<const ClassRecord *> argClasses;  // of object arguments
  std::vector<DefaultValue> defaults;           // of the parameters left out
};

// Null with the reason in *error (when given) when no overload, or several, fit.
std::shared_ptr<const BoundCall> BindCall(Core &core, std::string_view className, std::string_view method,
                                          const std::vector<ArgumentType> &args, bool shared, std::string *error);
CallResult InvokeBound(const BoundCall &site, const Value &receiver, std::span<Value> args);

}  // namespace hostemu::detail
