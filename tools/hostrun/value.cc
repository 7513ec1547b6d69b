/*
 * Builds run-time values by filling the field their type uses and leaving the others at their
 * defaults. SameReference and IsNil rely on those defaults.
 */
#include "value.h"

namespace hostrun {

Value Value::Number(int64_t n) {
  Value v;
  v.number = n;
  return v;
}

Value Value::Real(double r) {
  Value v;
  v.real = r;
  return v;
}

Value Value::Text(std::string bytes, uint32_t encoding) {
  Value v;
  v.bytes = std::move(bytes);
  v.encoding = encoding;
  return v;
}

Value Value::Reference(hostemu::Value handle) {
  Value v;
  v.handle = std::move(handle);
  return v;
}

Value Value::Raised(std::shared_ptr<Exception> e) {
  Value v;
  v.exception = std::move(e);
  return v;
}

bool Value::SameReference(const Value &other) const {
  // Exceptions and arrays compare by shared pointer, so two arrays with equal elements are still
  // different references. Against Nil, one side's pointer is null and the answer is false.
  if (exception || other.exception) return exception == other.exception;
  if (elements || other.elements) return elements == other.elements;
  return handle.handle() == other.handle.handle() && number == other.number;  // a Ptr's offset too
}

Value DefaultValue(const Type &t) {
  if (t.kind == TypeKind::String) return Value::Text({});
  if (t.kind == TypeKind::Array) {
    Value v;
    // A new array for each call, so that two variables do not start out sharing elements; it is
    // empty, not Nil.
    v.elements = std::make_shared<Elements>();
    return v;
  }
  return {};
}

}  // namespace hostrun
