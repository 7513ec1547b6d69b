// Values: scalars by value, handles by one counted reference of the active
// host's. A Value that outlives its host gives nothing back: that host freed
// every handle when it went.
#include "core.h"

namespace hostemu {
namespace {

detail::Core *OwningCore(uint64_t serial) {
  detail::Core *core = detail::ActiveCore();
  return core && core->serial() == serial ? core : nullptr;
}

}  // namespace

// For handles, number_ holds the serial of the host the reference belongs to.
Value Value::Adopt(Kind kind, void *handle) {
  detail::Core *core = detail::ActiveCore();
  if (!handle || !detail::IsHandleKind(kind) || !core || !core->AdoptByValue(kind, handle)) return Value();
  Value x;
  x.kind_ = kind;
  x.number_ = static_cast<int64_t>(core->serial());
  x.handle_ = handle;
  return x;
}

Value Value::Retain(Kind kind, void *handle) {
  detail::Core *core = detail::ActiveCore();
  if (!handle || !detail::IsHandleKind(kind) || !core || !core->RetainByValue(kind, handle)) return Value();
  Value x;
  x.kind_ = kind;
  x.number_ = static_cast<int64_t>(core->serial());
  x.handle_ = handle;
  return x;
}

Value::Value(const Value &other) : kind_(other.kind_), number_(other.number_), handle_(other.handle_) {
  if (!handle_) return;
  if (detail::Core *core = OwningCore(static_cast<uint64_t>(number_))) core->RetainByValue(kind_, handle_);
}

void Value::Drop() {
  if (detail::Core *core = OwningCore(static_cast<uint64_t>(number_))) core->ReleaseByValue(kind_, handle_);
}

int32_t Value::integer() const { return detail::IsHandleKind(kind_) ? 0 : static_cast<int32_t>(number_); }
int64_t Value::int64() const { return detail::IsHandleKind(kind_) ? 0 : number_; }
bool Value::boolean() const { return !detail::IsHandleKind(kind_) && number_ != 0; }

}  // namespace hostemu
