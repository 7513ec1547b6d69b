// Numbers of every width: conversions between the numeric types as the host
// makes them, and how numbers read as text.
#pragma once

#include <string>

#include "types.h"
#include "value.h"

namespace hostrun {

// The bits of an integer brought into the range of its type: the low bits,
// sign-extended for the signed types.
int64_t WrapInteger(int64_t bits, const Type &to);

// A value of one numeric type as another: integers keep their low bits;
// floating point to an integer drops the fraction and stops at the ends of
// the integer's range (NaN gives 0); a Double stored as a Single is
// rounded to it.
Value ConvertNumber(const Value &v, const Type &from, const Type &to);

// A number as a double, whatever its type (an Int64 may round).
double AsDouble(const Value &v, const Type &type);

// How Str and Print show a number: integers in full, floating point with at
// most `digits` significant digits ("1.5", "0.3333333", "1e+20"), whole
// numbers below 10^15 in full ("3000000000").
std::string NumberText(const Value &v, const Type &type, int digits = 7);

}  // namespace hostrun
