/*
 * Converts values between integer and floating-point types of different widths and turns them into
 * text. Integers of every type travel as int64_t bits, so a large UInt64 looks negative until its
 * type is consulted. ConvertNumber chooses the way: through AsDouble to floating point, through
 * Truncate from it, and through WrapInteger between integers.
 */
#include "numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace hostrun {

int64_t WrapInteger(int64_t bits, const Type &to) {
  const int width = BitsOf(to);
  // Returns before the mask is made, because shifting a 64-bit 1 by 64 is undefined.
  if (width == 64) return bits;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  uint64_t low = static_cast<uint64_t>(bits) & mask;
  // 200 to Int8 keeps 0xC8; bit 7 is set, so the upper bits are filled and the result is -56.
  if (!IsUnsigned(to) && (low >> (width - 1))) low |= ~mask;
  return static_cast<int64_t>(low);
}

double AsDouble(const Value &v, const Type &type) {
  if (IsFloat(type)) return v.real;
  if (type.kind == TypeKind::UInt64) return static_cast<double>(static_cast<uint64_t>(v.number));
  return static_cast<double>(v.number);
}

namespace {

// A floating-point value truncated into an integer type's range.
int64_t Truncate(double d, const Type &to) {
  // The tests for NaN and range come before the casts, which are undefined for values that do not
  // fit.
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (to.kind == TypeKind::UInt64) {
    if (d <= 0) return 0;
    if (d >= 18446744073709551616.0) return -1;  // all bits set: the largest UInt64
    return static_cast<int64_t>(static_cast<uint64_t>(d));
  }
  const int width = BitsOf(to);
  const bool unsignedTo = IsUnsigned(to);
  const double lowest = unsignedTo ? 0 : -std::ldexp(1.0, width - 1);
  const double highest = unsignedTo ? std::ldexp(1.0, width) - 1 : std::ldexp(1.0, width - 1) - 1;
  if (d <= lowest) return static_cast<int64_t>(lowest);
  // For Int64, 2^63 - 1 rounds up to 2^63 as a double, so casting highest would overflow.
  if (d >= highest) return width == 64 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(highest);
  return static_cast<int64_t>(d);
}

}  // namespace

Value ConvertNumber(const Value &v, const Type &from, const Type &to) {
  if (IsFloat(to)) {
    double d = AsDouble(v, from);
    return Value::Real(to.kind == TypeKind::Single ? static_cast<double>(static_cast<float>(d)) : d);
  }
  if (IsFloat(from)) return Value::Number(Truncate(v.real, to));
  return Value::Number(WrapInteger(v.number, to));
}

std::string NumberText(const Value &v, const Type &type, int digits) {
  if (type.kind == TypeKind::UInt64) return std::to_string(static_cast<uint64_t>(v.number));
  if (!IsFloat(type)) return std::to_string(v.number);
  if (std::isnan(v.real)) return "NaN";
  if (std::isinf(v.real)) return v.real > 0 ? "INF" : "-INF";
  if (std::trunc(v.real) == v.real && std::fabs(v.real) < 1e15) {
    return std::to_string(static_cast<int64_t>(v.real));
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, v.real);
  return text;
}

}  // namespace hostrun
