// Numbers as text and back (Str, CStr, Val, Format), arithmetic functions
// (Abs, Max, Min, Ceil, Floor, Round, Sqrt) and the clocks (Ticks,
// Microseconds).

#include <cmath>
#include <cstdlib>

#include "builtin_tables.h"
#include "numbers.h"
#include "text.h"

namespace hostrun {
namespace {

using Kind = TypeKind;

// These choose how NumberText reads a Value. A signed and an unsigned integer both sit in number,
// so the type passed along is all that distinguishes StrInt64 from StrUInt64.
const Type kInt64 = Type::Of(Kind::Int64);
const Type kUInt64 = Type::Of(Kind::UInt64);
const Type kDouble = Type::Of(Kind::Double);

// Str shows a Double with 7 significant digits, CStr with 15.
bool StrInt64(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Ascii(NumberText(args[0], kInt64));
  return true;
}
bool StrUInt64(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Ascii(NumberText(args[0], kUInt64));
  return true;
}
// Passes no digit count, which leaves NumberText at its default; CStrDouble passes 15. Integers
// have no such difference, so Str and CStr share their functions.
bool StrDouble(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Ascii(NumberText(args[0], kDouble));
  return true;
}
bool CStrDouble(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Ascii(NumberText(args[0], kDouble, 15));
  return true;
}
bool CStrBoolean(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Ascii(args[0].number ? "True" : "False");
  return true;
}
// Hands the value on whole, so the string keeps its encoding along with its bytes.
bool CStrString(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = args[0];
  return true;
}

// Val reads the number at the start of the text (after blanks): decimal with
// a fraction and an exponent, or &h, &o, &b; 0 when there is none.
bool Val(BuiltinContext &, std::vector<Value> &args, Value *result) {
  const std::string &s = args[0].bytes;
  size_t i = s.find_first_not_of(" \t");
  // For text that is empty or all blanks, i points at the terminating zero, where strtod finds no
  // number and returns 0.
  if (i == std::string::npos) i = s.size();
  // A prefix needs a character after the &, so a lone & goes on to the decimal reading and gives
  // 0.
  if (i + 1 < s.size() && s[i] == '&') {
    char base = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i + 1])));
    // An unknown letter gives radix 0 and falls through to strtod, which stops at the & and yields
    // 0. "&hFF" is read as 255 and "&b101" as 5.
    int radix = base == 'h' ? 16 : base == 'o' ? 8 : base == 'b' ? 2 : 0;
    if (radix) {
      *result = Value::Real(static_cast<double>(std::strtoull(s.c_str() + i + 2, nullptr, radix)));
      return true;
    }
  }
  *result = Value::Real(std::strtod(s.c_str() + i, nullptr));
  // A decimal too large for a Double, such as 1e999, also reads as infinity and so gives 0.
  if (std::isnan(result->real) || std::isinf(result->real)) {
    // strtod also reads "nan" and "inf", which no program means by a number.
    *result = Value::Real(0);
  }
  return true;
}

// The digits of |value| rounded to `decimals` places: whole part and fraction.
void Digits(double value, int decimals, std::string *whole, std::string *fraction) {
  // The first snprintf only measures, since a Double can have hundreds of digits before the point;
  // the second writes into a string of just that length, with one more byte for the terminator.
  // The sign is dropped here and decided by FormatNumber. 1234.5 with 2 decimals gives "1234" and
  // "50"; with 0 decimals there is no point and the fraction is empty.
  std::string all(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, std::fabs(value))), '\0');
  std::snprintf(all.data(), all.size() + 1, "%.*f", decimals, std::fabs(value));
  size_t dot = all.find('.');
  *whole = all.substr(0, dot);
  *fraction = dot == std::string::npos ? "" : all.substr(dot + 1);
}

// Format(value, pattern): # is a digit shown when needed, 0 a digit always
// shown, . the decimal point, , (in the whole part) groups thousands, %
// multiplies by 100, \c and other characters stand for themselves, + and -
// show the sign. Up to three sections separated by ';' serve positive,
// negative and zero values.
std::string FormatNumber(double value, const std::string &patternText) {
  // Works in two passes over the chosen section: the first counts its digit places, the second
  // writes it out. 1234.5 with "#,##0.00" has one whole zero and two decimals, becomes "1,234" and
  // "50", and comes out as "1,234.50".
  std::vector<std::string> sections(1);
  for (size_t i = 0; i < patternText.size(); ++i) {
    // An escaped pair is kept together with its backslash, so "\;" does not end a section and the
    // later passes still see the escape.
    if (patternText[i] == '\\' && i + 1 < patternText.size()) {
      sections.back() += patternText.substr(i, 2);
      // Once there are three sections, a further ';' is an ordinary character of the last one.
      ++i;
    } else if (patternText[i] == ';' && sections.size() < 3) {
      sections.emplace_back();
    } else {
      sections.back() += patternText[i];
    }
  }
  std::string pattern = sections[0];
  bool signShown = false;
  // The section is chosen by the value before rounding. A negative section has to show its own
  // sign, so the automatic minus is turned off: -5 with "0;(0)" gives "(5)". Without such a
  // section the first one serves, with a minus.
  if (value < 0 && sections.size() > 1) {
    pattern = sections[1];
    signShown = true;
  } else if (value == 0 && sections.size() > 2) {
    pattern = sections[2];
  }
  // Scaling comes before Digits, so rounding applies to the percentage: 0.256 with "0%" gives
  // "26%".
  if (pattern.find('%') != std::string::npos) value *= 100;

  int wholeZeros = 0, decimals = 0, minDecimals = 0;
  bool grouped = false, inFraction = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // Skips the escaped character, so that "\0" is not counted as a digit place.
    if (c == '\\') {
      ++i;
    } else if (c == '.') {
      inFraction = true;
    } else if (c == ',' && !inFraction) {
      grouped = true;
    } else if (c == '0' || c == '#') {
      if (inFraction) {
        ++decimals;
        // The last 0 after the point sets how many decimals must stay, even past a #. "0.0##"
        // keeps at least one of three, so 1.5 is rounded to "500" and trimmed to "5".
        if (c == '0') minDecimals = decimals;
      } else if (c == '0') {
        ++wholeZeros;
      }
    }
  }
  std::string whole, fraction;
  Digits(value, decimals, &whole, &fraction);
  while (static_cast<int>(fraction.size()) > minDecimals && fraction.back() == '0') fraction.pop_back();
  // Negative unless it rounds to zero.
  const bool negative = value < 0 && (whole.find_first_not_of('0') != std::string::npos ||
                                      fraction.find_first_not_of('0') != std::string::npos);
  // Without a 0 in the whole part a zero there is not shown: 0.5 with "#.00" gives ".50", and 0
  // with "#" gives no digits at all.
  if (whole == "0" && wholeZeros == 0) whole.clear();
  while (static_cast<int>(whole.size()) < wholeZeros) whole.insert(whole.begin(), '0');
  if (grouped) {
    // Runs after the zero padding, so padded zeros are grouped too: 5 with "0,000" gives "0,005".
    // Going from right to left keeps the remaining positions valid: 1234567 takes a comma at 4 and
    // then at 1.
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<size_t>(at), ",");
  }

  // The text: the pattern's own characters around one run of digits.
  std::string out;
  bool digitsPlaced = false, signPlaced = false;
  inFraction = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      out += pattern[++i];
    } else if (c == '0' || c == '#' || c == ',' || c == '.') {
      // The first placeholder writes the whole number and the others write nothing, so characters
      // between placeholders end up after it: 123456 with "(000) 000" gives "(123456) ".
      if (!digitsPlaced) {
        digitsPlaced = true;
        // The automatic minus stands right before the digits, after any leading text: -5 with "$0"
        // gives "$-5". A sign already written from the pattern takes its place.
        if (negative && !signShown && !signPlaced) {
          out += '-';
          signPlaced = true;
        }
        out += whole;
        // The point belongs to the fraction and goes with it: 3 with "0.##" gives "3", not "3.".
        if (!fraction.empty()) out += "." + fraction;
      }
    } else if (c == '+' || c == '-') {
      // A + always shows a sign, a - only that of a negative number. Because negative was settled
      // after rounding, -0.4 with "+0" gives "+0".
      if (c == '+' || negative) out += negative ? '-' : '+';
      signPlaced = true;
    } else {
      out += c;
    }
  }
  return out;
}

// The result is made with Text, not Ascii, since it can hold any bytes the pattern brings along.
bool Format(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Text(FormatNumber(args[0].real, args[1].bytes));
  return true;
}

// Negates in unsigned arithmetic, where the smallest Int64 does not overflow; it has no positive
// counterpart and comes back unchanged.
bool AbsInt64(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Number(args[0].number < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(args[0].number))
                                             : args[0].number);
  return true;
}
bool AbsDouble(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Real(std::fabs(args[0].real));
  return true;
}
bool MaxInt64(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Number(std::max(args[0].number, args[1].number));
  return true;
}
// fmax and fmin ignore a NaN when the other argument is a number, so the result is NaN only when
// both are.
bool MaxDouble(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Real(std::fmax(args[0].real, args[1].real));
  return true;
}
bool MinInt64(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Number(std::min(args[0].number, args[1].number));
  return true;
}
bool MinDouble(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Real(std::fmin(args[0].real, args[1].real));
  return true;
}

// Turns a plain function of one Double into a built-in. Ceil, Floor, Round and Sqrt below give it
// one exact signature to name, where the std functions are overloaded. A negative argument to Sqrt
// gives NaN.
template <double (*F)(double)>
bool OfDouble(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Real(F(args[0].real));
  return true;
}

double Ceil(double d) { return std::ceil(d); }
double Floor(double d) { return std::floor(d); }
double Round(double d) { return std::round(d); }  // halves away from zero
double Sqrt(double d) { return std::sqrt(d); }

// Ticks count sixtieths of a second, Microseconds microseconds, both from
// the start of the program.
bool Ticks(BuiltinContext &context, std::vector<Value> &, Value *result) {
  // The steady clock does not jump when the system time is set. Multiplying before dividing keeps
  // the fraction of a second: 1500000 microseconds times 60 over 1000000 is 90 ticks, with any
  // remainder dropped.
  auto elapsed = std::chrono::steady_clock::now() - context.state.started;
  *result = Value::Number(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * 60 / 1000000);
  return true;
}
bool Microseconds(BuiltinContext &context, std::vector<Value> &, Value *result) {
  // Measured from the same start as Ticks, but kept as a Double, so parts of a microsecond
  // survive.
  auto elapsed = std::chrono::steady_clock::now() - context.state.started;
  *result = Value::Real(std::chrono::duration<double, std::micro>(elapsed).count());
  return true;
}

}  // namespace

const std::vector<Builtin> &NumberBuiltins() {
  using S = BuiltinScope;
  // Rows with the same name are overloads that differ in their parameter types. Str has none for
  // Boolean or String, which CStr does accept. Built on the first call and shared from then on.
  static const std::vector<Builtin> table = {
      {S::Function, Declare("Str", {{"value", Kind::Int64}}, Kind::String), StrInt64},
      {S::Function, Declare("Str", {{"value", Kind::UInt64}}, Kind::String), StrUInt64},
      {S::Function, Declare("Str", {{"value", Kind::Double}}, Kind::String), StrDouble},
      {S::Function, Declare("CStr", {{"value", Kind::Int64}}, Kind::String), StrInt64},
      {S::Function, Declare("CStr", {{"value", Kind::UInt64}}, Kind::String), StrUInt64},
      {S::Function, Declare("CStr", {{"value", Kind::Double}}, Kind::String), CStrDouble},
      {S::Function, Declare("CStr", {{"value", Kind::Boolean}}, Kind::String), CStrBoolean},
      {S::Function, Declare("CStr", {{"value", Kind::String}}, Kind::String), CStrString},
      {S::Function, Declare("Val", {{"text", Kind::String}}, Kind::Double), Val},
      {S::Function, Declare("Format", {{"value", Kind::Double}, {"pattern", Kind::String}}, Kind::String), Format},
      {S::Function, Declare("Abs", {{"value", Kind::Int64}}, Kind::Int64), AbsInt64},
      {S::Function, Declare("Abs", {{"value", Kind::Double}}, Kind::Double), AbsDouble},
      {S::Function, Declare("Max", {{"a", Kind::Int64}, {"b", Kind::Int64}}, Kind::Int64), MaxInt64},
      {S::Function, Declare("Max", {{"a", Kind::Double}, {"b", Kind::Double}}, Kind::Double), MaxDouble},
      {S::Function, Declare("Min", {{"a", Kind::Int64}, {"b", Kind::Int64}}, Kind::Int64), MinInt64},
      {S::Function, Declare("Min", {{"a", Kind::Double}, {"b", Kind::Double}}, Kind::Double), MinDouble},
      {S::Function, Declare("Ceil", {{"value", Kind::Double}}, Kind::Double), OfDouble<Ceil>},
      {S::Function, Declare("Floor", {{"value", Kind::Double}}, Kind::Double), OfDouble<Floor>},
      {S::Function, Declare("Round", {{"value", Kind::Double}}, Kind::Double), OfDouble<Round>},
      {S::Function, Declare("Sqrt", {{"value", Kind::Double}}, Kind::Double), OfDouble<Sqrt>},
      {S::Function, Declare("Ticks", {}, Kind::Integer), Ticks},
      {S::Function, Declare("Microseconds", {}, Kind::Double), Microseconds},
  };
  return table;
}

}  // namespace hostrun
