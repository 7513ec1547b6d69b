// The program's command-line arguments (Args(i), Args.Count) and the members
// of exceptions (Message, ErrorNumber).

#include "builtin_tables.h"

namespace hostrun {
namespace {

using hostemu::Kind;

bool Argument(BuiltinContext &context, std::vector<Value> &args, Value *result) {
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

}  // namespace

const std::vector<Builtin> &ProgramBuiltins() {
  using S = BuiltinScope;
  static const std::vector<Builtin> table = {
      {S::Function, Declare("Args", {{"index", Kind::Integer}}, Kind::String), Argument},
      {S::Args, Declare("Count", {}, Kind::Integer), ArgumentCount},
      {S::Exception, Declare("Message", {}, Kind::String), Message},
      {S::Exception, Declare("ErrorNumber", {}, Kind::Integer), ErrorNumber},
  };
  return table;
}

}  // namespace hostrun
