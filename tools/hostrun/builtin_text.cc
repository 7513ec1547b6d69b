// Str, Hex, Len, LenB, Chr, Asc, Left, Mid, Right, StrComp.

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "builtin_tables.h"
#include "text.h"

namespace hostrun {
namespace {

using hostemu::Kind;

Value Ascii(std::string s) { return Value::Text(std::move(s), kREALTextEncodingASCII); }

bool Str(BuiltinContext &, std::vector<Value> &args, Value *result) {
  *result = Ascii(std::to_string(args[0].number));
  return true;
}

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

}  // namespace

const std::vector<Builtin> &TextBuiltins() {
  using S = BuiltinScope;
  static const std::vector<Builtin> table = {
      {S::Function, Declare("Str", {{"value", Kind::Int64}}, Kind::String), Str},
      {S::Function, Declare("Hex", {{"value", Kind::Integer}}, Kind::String), HexInteger},
      {S::Function, Declare("Hex", {{"value", Kind::Int64}}, Kind::String), HexInt64},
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
       Declare("StrComp", {{"a", Kind::String}, {"b", Kind::String}, {"mode", Kind::Integer}}, Kind::Integer),
       StrComp},
  };
  return table;
}

}  // namespace hostrun
