// Calls into the plugin by the declarations it registered: member lookup,
// overload resolution, defaults, and the call itself through libffi.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core.h"

namespace hostemu::detail {

// With `chosen`, the overload the caller picked: the values need only fit it.
CallResult CallMethod(Core &core, const Value &receiver, std::string_view method, std::vector<Value> args,
                      const MethodInfo *chosen);
CallResult CallExtensionMethod(Core &core, std::string_view hostClass, const Value &receiver,
                               std::string_view method, std::vector<Value> args, const MethodInfo *chosen);
CallResult CallSharedMethod(Core &core, std::string_view className, std::string_view method,
                            std::vector<Value> args, const MethodInfo *chosen);
CallResult GetProperty(Core &core, const Value &object, std::string_view property);
CallResult SetProperty(Core &core, const Value &object, std::string_view property, Value value);

// Assigns a property for an entry point of the plugin's: an exception a
// plugin setter raises stays pending for the plugin's caller. Gives an error
// message, or an empty text.
std::string AssignProperty(Core &core, HostObject *object, std::string_view property, const Value &value);

}  // namespace hostemu::detail
