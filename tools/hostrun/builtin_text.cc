// Hex, Len, LenB, Chr, Asc, Left, Mid, Right, StrComp, InStr, Replace,
// ReplaceAll, Trim, LTrim, RTrim, NthField, CountFields, Uppercase,
// Lowercase, EndOfLine, Split, Join. Positions count characters from 1; searches ignore
// case, as = does.

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "builtin_tables.h"
#include "text.h"

namespace hostrun {
namespace {

using Kind = TypeKind;

// Hex shows the bits of the value at its own width: Hex(-1) is FFFFFFFF for
// an Integer and FFFFFFFFFFFFFFFF for an Int64.
bool HexInteger(BuiltinContext &, std::vector<Value> &args, Value *result) {
  char text[20];
  std::snprintf(text, sizeof text, "%" PRIX32, static_cast<uint32_t>(args[0].number));
  *result = Ascii(text);
  return true;
}

bool HexInt64(BuiltinContext &, std::vector<Value> &args, Value *result) {
  char text[20];
  std::snprintf(text, sizeof text, "%" PRIX64, static_cast<uint64_t>(args[0].number));
  *result = Ascii(text);
  return true;
}

int64_t CharacterCount(const Value &s) { return static_cast<int64_t>(CharacterStarts(s).size()) - 1; }

bool Len(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Number(CharacterCount(args[0]));
  return true;
}

bool LenB(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Number(static_cast<int64_t>(args[0].bytes.size()));
  return true;
}

bool Chr(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Text(EncodeCharacter(args[0].number));
  return true;
}

bool Asc(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Value::Number(FirstCharacterCode(args[0]));
  return true;
}

// The characters [first, first + count) of s, both clamped to the string.
Value Characters(const Value &s, int64_t first, int64_t count) {
  std::vector<size_t> starts = CharacterStarts(s);
  int64_t total = static_cast<int64_t>(starts.size()) - 1;
  first = std::clamp<int64_t>(first, 0, total);
  int64_t last = std::clamp<int64_t>(count < 0 ? total : first + std::min(count, total), first, total);
  size_t from = starts[static_cast<size_t>(first)];
  size_t to = starts[static_cast<size_t>(last)];
  return Value::Text(s.bytes.substr(from, to - from), s.encoding);
}

bool Left(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Characters(args[0], 0, std::max<int64_t>(args[1].number, 0));
  return true;
}

bool Right(BuiltinContext &, std::vector<Value> &args, Value *result) {
  int64_t count = std::max<int64_t>(args[1].number, 0);
  *result = Characters(args[0], std::max<int64_t>(CharacterCount(args[0]) - count, 0), count);
  return true;
}

// Mid(s, start[, length]): start counts from 1; without a length, the rest.
bool Mid(BuiltinContext &, std::vector<Value> &args, Value *result) {
  int64_t first = std::max<int64_t>(args[1].number, 1) - 1;
  int64_t count = args.size() > 2 ? std::max<int64_t>(args[2].number, 0) : -1;
  *result = Characters(args[0], first, count);
  return true;
}

// StrComp(a, b, mode): mode 0 compares the bytes, any other mode the text
// without regard to case, as = does; -1, 0 or 1.
bool StrComp(BuiltinContext &, std::vector<Value> &args, Value *result) {
  const std::string &a = args[0].bytes;
  const std::string &b = args[1].bytes;
  int order = args[2].number == 0 ? a.compare(b) : CompareText(a, b);
  *result = Value::Number(order < 0 ? -1 : order > 0 ? 1 : 0);
  return true;
}

// Where find starts in s at or after byte `from`, without regard to case
// (npos for nowhere).
size_t FindText(const std::string &s, const std::string &find, size_t from) {
  if (find.empty()) return std::string::npos;
  for (size_t i = from; i + find.size() <= s.size(); ++i) {
    if (CompareText(s.substr(i, find.size()), find) == 0) return i;
  }
  return std::string::npos;
}

// The character number (from 1) of a byte offset of s.
int64_t CharacterAt(const Value &s, size_t offset) {
  std::vector<size_t> starts = CharacterStarts(s);
  return std::lower_bound(starts.begin(), starts.end(), offset) - starts.begin() + 1;
}

// InStr([start,] s, find): where find first is at or after character
// start, from 1; 0 when it is not there.
bool InStr(BuiltinContext &, std::vector<Value> &args, Value *result) {
  const bool started = args.size() == 3;
  const Value &s = args[started ? 1 : 0];
  const Value &find = args[started ? 2 : 1];
  std::vector<size_t> starts = CharacterStarts(s);
  int64_t start = started ? std::max<int64_t>(args[0].number, 1) : 1;
  if (start > static_cast<int64_t>(starts.size())) {
    *result = Value::Number(0);
    return true;
  }
  size_t at = FindText(s.bytes, find.bytes, starts[static_cast<size_t>(start - 1)]);
  *result = Value::Number(at == std::string::npos ? 0 : CharacterAt(s, at));
  return true;
}

Value ReplaceText(const Value &s, const std::string &find, const Value &with, bool all) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = FindText(s.bytes, find, from)) != std::string::npos;) {
    out += s.bytes.substr(from, at - from) + with.bytes;
    from = at + find.size();
    if (!all) break;
  }
  out += s.bytes.substr(from);
  return Value::Text(std::move(out), JoinedEncoding(s.encoding, with.encoding));
}

bool Replace(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = ReplaceText(args[0], args[1].bytes, args[2], false);
  return true;
}

bool ReplaceAll(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = ReplaceText(args[0], args[1].bytes, args[2], true);
  return true;
}

constexpr char kBlanks[] = " \t\r\n\f\v";

// Blanks (spaces, tabs, line ends) off both ends, the start or the end.
Value Trimmed(const Value &s, bool start, bool end) {
  size_t first = start ? s.bytes.find_first_not_of(kBlanks) : 0;
  if (first == std::string::npos) return Value::Text({}, s.encoding);
  size_t last = end ? s.bytes.find_last_not_of(kBlanks) + 1 : s.bytes.size();
  return Value::Text(s.bytes.substr(first, last - first), s.encoding);
}

bool Trim(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Trimmed(args[0], true, true);
  return true;
}
bool LTrim(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Trimmed(args[0], true, false);
  return true;
}
bool RTrim(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Trimmed(args[0], false, true);
  return true;
}

// The fields of s between separators (found without regard to case).
std::vector<std::string> Fields(const std::string &s, const std::string &separator) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (size_t at; (at = FindText(s, separator, from)) != std::string::npos; from = at + separator.size()) {
    fields.push_back(s.substr(from, at - from));
  }
  fields.push_back(s.substr(from));
  return fields;
}

// NthField(s, separator, n): field n from 1; the empty string past the last.
bool NthField(BuiltinContext &, std::vector<Value> &args, Value *result) {
  std::vector<std::string> fields = Fields(args[0].bytes, args[1].bytes);
  int64_t n = args[2].number;
  std::string field = n >= 1 && n <= static_cast<int64_t>(fields.size()) ? fields[static_cast<size_t>(n - 1)] : "";
  *result = Value::Text(std::move(field), args[0].encoding);
  return true;
}

bool CountFields(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result =
      Value::Number(args[0].bytes.empty() ? 0 : static_cast<int64_t>(Fields(args[0].bytes, args[1].bytes).size()));
  return true;
}

bool Uppercase(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = ChangeCase(args[0], true);
  return true;
}
bool Lowercase(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = ChangeCase(args[0], false);
  return true;
}

bool EndOfLine(BuiltinContext &, std::vector<Value> &, Value *result) {
  *result = Value::Text("\n", kREALTextEncodingASCII);
  return true;
}

// Split(s[, separator]): the fields of s between separators (a space when
// none is given); the empty string has none.
bool Split(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = DefaultValue(Type::ArrayOf(Type::Of(Kind::String)));
  if (args[0].bytes.empty()) return true;
  for (std::string &field : Fields(args[0].bytes, args.size() > 1 ? args[1].bytes : " ")) {
    result->elements->push_back(Value::Text(std::move(field), args[0].encoding));
  }
  return true;
}

// Join(parts[, separator]): the strings with the separator (a space when
// none is given) between them.
bool Join(BuiltinContext &, std::vector<Value> &args, Value *result) {
  const std::string separator = args.size() > 1 ? args[1].bytes : " ";
  std::string joined;
  uint32_t encoding = kREALTextEncodingASCII;
  for (size_t i = 0; i < args[0].elements->size(); ++i) {
    const Value &part = (*args[0].elements)[i];
    if (i) joined += separator;
    joined += part.bytes;
    encoding = JoinedEncoding(encoding, part.encoding);
  }
  *result = Value::Text(std::move(joined), encoding);
  return true;
}

// Split and Join take and give arrays, which Declare does not spell.
BuiltinSignature ArraySignature(const char *name, Type first, Type result) {
  return {name, {{"s", std::move(first)}, {"separator", Type::Of(Kind::String), true}}, std::move(result)};
}

}  // namespace

const std::vector<Builtin> &TextBuiltins() {
  using S = BuiltinScope;
  static const std::vector<Builtin> table = {
      {S::Function, Declare("Hex", {{"value", Kind::Integer}}, Kind::String), HexInteger},
      {S::Function, Declare("Hex", {{"value", Kind::Int64}}, Kind::String), HexInt64},
      {S::Function, Declare("Hex", {{"value", Kind::UInt64}}, Kind::String), HexInt64},
      {S::Function, Declare("Len", {{"s", Kind::String}}, Kind::Integer), Len},
      {S::Function, Declare("LenB", {{"s", Kind::String}}, Kind::Integer), LenB},
      {S::Function, Declare("Chr", {{"code", Kind::Integer}}, Kind::String), Chr},
      {S::Function, Declare("Asc", {{"s", Kind::String}}, Kind::Integer), Asc},
      {S::Function, Declare("Left", {{"s", Kind::String}, {"count", Kind::Integer}}, Kind::String), Left},
      {S::Function, Declare("Right", {{"s", Kind::String}, {"count", Kind::Integer}}, Kind::String), Right},
      {S::Function,
       Declare("Mid", {{"s", Kind::String}, {"start", Kind::Integer}, {"length", Kind::Integer, true}}, Kind::String),
       Mid},
      {S::Function,
       Declare("StrComp", {{"a", Kind::String}, {"b", Kind::String}, {"mode", Kind::Integer}}, Kind::Integer), StrComp},
      {S::Function, Declare("InStr", {{"s", Kind::String}, {"find", Kind::String}}, Kind::Integer), InStr},
      {S::Function,
       Declare("InStr", {{"start", Kind::Integer}, {"s", Kind::String}, {"find", Kind::String}}, Kind::Integer), InStr},
      {S::Function,
       Declare("Replace", {{"s", Kind::String}, {"find", Kind::String}, {"with", Kind::String}}, Kind::String),
       Replace},
      {S::Function,
       Declare("ReplaceAll", {{"s", Kind::String}, {"find", Kind::String}, {"with", Kind::String}}, Kind::String),
       ReplaceAll},
      {S::Function, Declare("Trim", {{"s", Kind::String}}, Kind::String), Trim},
      {S::Function, Declare("LTrim", {{"s", Kind::String}}, Kind::String), LTrim},
      {S::Function, Declare("RTrim", {{"s", Kind::String}}, Kind::String), RTrim},
      {S::Function,
       Declare("NthField", {{"s", Kind::String}, {"separator", Kind::String}, {"n", Kind::Integer}}, Kind::String),
       NthField},
      {S::Function, Declare("CountFields", {{"s", Kind::String}, {"separator", Kind::String}}, Kind::Integer),
       CountFields},
      {S::Function, Declare("Uppercase", {{"s", Kind::String}}, Kind::String), Uppercase},
      {S::Function, Declare("Lowercase", {{"s", Kind::String}}, Kind::String), Lowercase},
      {S::Function, Declare("EndOfLine", {}, Kind::String), EndOfLine},
      {S::Function, ArraySignature("Split", Type::Of(Kind::String), Type::ArrayOf(Type::Of(Kind::String))), Split},
      {S::Function, ArraySignature("Join", Type::ArrayOf(Type::Of(Kind::String)), Type::Of(Kind::String)), Join},
  };
  return table;
}

}  // namespace hostrun
