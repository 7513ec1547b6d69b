// The program's command-line arguments (Args(i), Args.Count) and the members
// of exceptions (Message, ErrorNumber).

#include "builtin_tables.h"

namespace hostrun {
namespace {

using Kind = TypeKind;

bool ArgumentAt(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  int64_t index = args[0].number;
  if (index < 0 || index >= static_cast<int64_t>(context.args.size())) {
    return context.Raise("OutOfBoundsException", "there is no argument " + std::to_string(index) + " among " +
                                                     std::to_string(context.args.size()));
  }
  *result = Value::Text(context.args[static_cast<size_t>(index)]);
  return true;
}

bool ArgumentCount(BuiltinContext &context, std::vector<Value> &, Value *result) {
  *result = Value::Number(static_cast<int64_t>(context.args.size()));
  return true;
}

// An exception object the host made without raising it has its members in
// the host.
bool Message(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  if (args[0].exception) {
    *result = Value::Text(args[0].exception->message);
  } else {
    hostemu::Value message = context.host.Get(args[0].handle, "Message").value;
    *result = Value::Text(message.isNil() ? "" : context.host.StringBytes(message));
  }
  return true;
}

bool ErrorNumber(BuiltinContext &context, std::vector<Value> &args, Value *result) {
  if (args[0].exception) {
    *result = Value::Number(args[0].exception->errorNumber);
  } else {
    *result = Value::Number(context.host.Get(args[0].handle, "ErrorNumber").value.integer());
  }
  return true;
}

// Assigning to the members of an exception the program made; one the host
// made keeps its members in the host.
bool SetMessage(BuiltinContext &context, std::vector<Value> &args, Value *) {
  if (args[0].exception) {
    args[0].exception->message = args[1].bytes;
  } else {
    context.host.Set(args[0].handle, "Message", context.host.NewString(args[1].bytes, args[1].encoding));
  }
  return true;
}

bool SetErrorNumber(BuiltinContext &context, std::vector<Value> &args, Value *) {
  if (args[0].exception) {
    args[0].exception->errorNumber = static_cast<int32_t>(args[1].number);
  } else {
    context.host.Set(args[0].handle, "ErrorNumber", hostemu::Value::Integer(static_cast<int32_t>(args[1].number)));
  }
  return true;
}

}  // namespace

const std::vector<Builtin> &ProgramBuiltins() {
  using S = BuiltinScope;
  static const std::vector<Builtin> table = {
      {S::Function, Declare("Args", {{"index", Kind::Integer}}, Kind::String), ArgumentAt},
      {S::Args, Declare("Count", {}, Kind::Integer), ArgumentCount},
      {S::Exception, Declare("Message", {}, Kind::String), Message, SetMessage},
      {S::Exception, Declare("ErrorNumber", {}, Kind::Integer), ErrorNumber, SetErrorNumber},
  };
  return table;
}

}  // namespace hostrun
