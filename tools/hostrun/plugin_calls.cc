/*
 * Carries out the parts of a program that go to the host: method calls, property reads and writes,
 * and making objects. Values pass through ToHost on the way in and FromHost on the way out. Method
 * calls, and property accesses through a non-standard accessor, are bracketed by BeginCall and
 * EndCall, which feed the progress line and the trace. Settle then turns a bad result into
 * failure_ or pending_. A false return means evaluation did not complete, and the out value has
 * not been written.
 */
#include "interpreter.h"

#include "host_values.h"

namespace hostrun {

using ast::Op;

// Plugin members.

bool Interpreter::CallMethod(const ast::Expr &e, Value *out) {
  const MethodRef &method = e.method;
  const std::string &name = method.info->signature.name;
  std::vector<Value> values;
  if (!EvalOperands(e, &values)) return false;
  // Operand 0 is the receiver unless the method is shared, so the arguments start at index 1 or 0.
  // With three operands, an instance call passes two arguments and a shared one passes three.
  const size_t first = method.kind == MemberKind::Shared ? 0 : 1;
  const Value *receiver = first ? &values[0] : nullptr;
  // The kind test has to come first, as receiver is null for a shared method. An extension
  // method's nil receiver is let through to the host.
  if (method.kind == MemberKind::Instance && receiver->IsNil()) return RaiseNil(e.operands[0]->type, e.where);

  std::vector<hostemu::Value> args;
  std::string call = Describe(receiver, first ? e.operands[0]->type : Type::Class(method.owner), name) + "(";
  for (size_t i = first; i < values.size(); ++i) {
    args.push_back(ToHost(context_.host, values[i], e.operands[i]->type));
    if (i > first) call += ", ";
    // Shows the converted value, and has to run before args is moved into the host call.
    call += ShowHost(context_.host, args.back());
  }
  call += ")";

  BeginCall(e.where, call);
  hostemu::CallResult result;
  // The host calls the declaration the checker chose, not one it would
  // choose for the values' run-time classes.
  switch (method.kind) {
    case MemberKind::Instance: result = context_.host.Call(receiver->handle, name, std::move(args), method.info); break;
    case MemberKind::Extension:
      result = context_.host.CallExtension(method.owner, receiver->handle, name, std::move(args), method.info);
      break;
    case MemberKind::Shared: result = context_.host.CallShared(method.owner, name, std::move(args), method.info); break;
  }
  // Comes before Settle so that a call that failed still ends its progress and gets its trace
  // line.
  EndCall(e.where, call, result, e.type, receiver);
  if (!Settle(result, e.where)) return false;

  // Both lists are indexed by argument, without the receiver. With byRefSlots {-1, 4}, only
  // result.args[1] is stored, into slot 4 and by that variable's own type. A call that raised
  // changes no slot, since Settle has already returned.
  for (size_t i = 0; i < e.byRefSlots.size(); ++i) {
    int slot = e.byRefSlots[i];
    if (slot >= 0 && i < result.args.size()) {
      slots_[slot] = FromHost(context_.host, result.args[i], program_.slotTypes[slot]);
    }
  }
  *out = FromHost(context_.host, result.value, e.type);
  return true;
}

bool Interpreter::GetProperty(const ast::Expr &e, Value *out) {
  Value receiver;
  if (!Eval(*e.operands[0], &receiver)) return false;
  return GetPropertyOf(e, receiver, out);
}

bool Interpreter::GetPropertyOf(const ast::Expr &e, const Value &receiver, Value *out) {
  if (receiver.IsNil()) return RaiseNil(e.operands[0]->type, e.where);
  const hostemu::PropertyInfo &p = *e.property.info;
  // Reads through the standard getter stay out of the trace and the progress line.
  bool traced = p.getter != REALstandardGetter;
  std::string call = Describe(&receiver, e.operands[0]->type, p.name);
  if (traced) BeginCall(e.where, call);
  hostemu::CallResult result = context_.host.Get(receiver.handle, p.name);
  if (traced) EndCall(e.where, call, result, e.type, &receiver);
  if (!Settle(result, e.where)) return false;
  *out = FromHost(context_.host, result.value, e.type);
  return true;
}

bool Interpreter::SetProperty(const ast::Stmt &stmt, const Value &receiver, const Value &value) {
  const ast::Expr &target = *stmt.target;
  const Type &receiverType = target.operands[0]->type;
  if (receiver.IsNil()) return RaiseNil(receiverType, stmt.where);
  const hostemu::PropertyInfo &p = *target.property.info;
  // The target type is the property's declared one, not the type of the assigned expression.
  hostemu::Value v = ToHost(context_.host, value, FromHost(p.type));
  bool traced = p.setter != REALstandardSetter;
  std::string call = Describe(&receiver, receiverType, p.name) + " = " + ShowHost(context_.host, v);
  if (traced) BeginCall(stmt.where, call);
  hostemu::CallResult result = context_.host.Set(receiver.handle, p.name, std::move(v));
  if (traced) EndCall(stmt.where, call, result, Type(), &receiver);
  return Settle(result, stmt.where);
}

bool Interpreter::NewObject(const ast::Expr &e, Value *out) {
  hostemu::Value object = context_.host.NewInstance(e.className);
  // A nil object is raised as an exception here, so the program never receives it as a reference.
  if (object.isNil()) return Raise("OutOfMemoryException", "no " + e.className + " could be made", e.where);
  *out = Value::Reference(std::move(object));
  return true;
}

// Outcomes and exceptions.

bool Interpreter::Settle(const hostemu::CallResult &result, Location where) {
  // Tested before the exception, so a result that carries both sets failure_ and leaves pending_
  // alone.
  if (!result.error.empty()) {
    failure_ = {where, result.error};
    return false;
  }
  if (result.exception) {
    auto e = std::make_shared<Exception>();
    e->className = result.exception->className;
    e->message = result.exception->message.value_or("");
    e->errorNumber = result.exception->errorNumber;
    e->object = result.exception->object;
    e->where = where;
    pending_ = std::move(e);
    return false;
  }
  return true;
}

// The trace and the progress line.

std::string Interpreter::Describe(const Value *receiver, const Type &type, const std::string &member) const {
  std::string cls = TypeName(type);
  // A live object is named by its run-time class, which may differ from the declared one. Shared
  // calls, nil and non-object receivers keep the declared type's name.
  if (receiver && type.kind == TypeKind::Object && !receiver->handle.isNil()) {
    cls = context_.host.ClassOf(receiver->handle);
  }
  return cls + "." + member;
}

void Interpreter::BeginCall(Location where, const std::string &call) {
  if (context_.progress) context_.progress->Begin(context_.fileName + ":" + std::to_string(where.line) + ": " + call);
}

// One line per call: what was called with what, what came back, and the
// receiver's properties that the host itself keeps (the stream's Lasterror),
// read through the host's standard accessor, which does not call the plugin.
void Interpreter::EndCall(Location where, const std::string &call, const hostemu::CallResult &result,
                          const Type &resultType, const Value *receiver) {
  // Ending the progress erases the status line, so it happens before the trace line is written,
  // and also when tracing is off.
  if (context_.progress) context_.progress->End(BytesCarried(context_.host, result));
  if (!context_.trace) return;
  std::string line = context_.fileName + ":" + std::to_string(where.line) + ": trace: " + call;
  if (result.exception) {
    line += " -> " + result.exception->className + ": " + result.exception->message.value_or("");
  } else if (!result.error.empty()) {
    line += " -> refused: " + result.error;
  } else if (resultType.kind != TypeKind::None) {
    line += " -> " + ShowHost(context_.host, result.value);
  }
  // The receiver is null for shared calls, and an extension method's may be nil or no object at
  // all.
  if (receiver && receiver->handle.kind() == hostemu::Kind::Object && !receiver->handle.isNil()) {
    // Starts at the run-time class and follows super, so inherited properties are listed too.
    for (const hostemu::ClassInfo *c = context_.host.FindClass(context_.host.ClassOf(receiver->handle)); c;
         c = c->super) {
      for (const hostemu::PropertyInfo &p : c->properties) {
        if (p.getter != REALstandardGetter) continue;
        line += "; " + p.name + "=" + ShowHost(context_.host, context_.host.Get(receiver->handle, p.name).value);
      }
    }
  }
  *context_.trace << line << '\n';
}

}  // namespace hostrun
