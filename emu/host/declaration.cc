/*
 * Turns the text of a member declaration into a Signature by recursive descent. ParseDeclaration
 * moves one Scanner left to right over the name, the parameter list and the result type, handing
 * each parameter to ParseParam; both get their types from ParseType. Defaults are evaluated during
 * parsing only to reject bad ones, and the signature keeps their text, which ParseDefault can
 * evaluate again. The scanner returns views into the caller's text, so whatever outlives the parse
 * is copied into strings. Failures come back as empty results with a message, to which Fail adds
 * the column.
 */
#include "declaration.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace hostemu::detail {
namespace {

// The cast matters because the ctype functions are undefined for negative char values, which bytes
// above 127 can be.
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A cursor over a declaration that skips blanks between tokens.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // Only spaces and tabs count as blanks, so a line break ends up as unexpected text.
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  bool Accept(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Gives an empty view when the next character cannot start an identifier, as with "2nd"; callers
  // treat that as the error.
  std::string_view Identifier() {
    SkipBlanks();
    size_t start = pos_;
    if (pos_ < text_.size() && IsIdentStart(text_[pos_])) {
      while (pos_ < text_.size() && IsIdentChar(text_[pos_])) ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }
  // Accepts a keyword only as a whole word.
  bool AcceptKeyword(std::string_view keyword) {
    // Identifier takes the longest word, so "ByRefCount As Integer" is not read as ByRef. On a
    // mismatch the position goes back, leaving the word for the next read.
    size_t saved = pos_;
    if (SameName(Identifier(), keyword)) return true;
    pos_ = saved;
    return false;
  }
  // The text of a default value: up to the next ',' or ')' outside quotes.
  std::string_view DefaultText() {
    SkipBlanks();
    size_t start = pos_;
    bool quoted = false;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      // A doubled quote toggles twice, so in "a"",b" the comma still counts as quoted. An unclosed
      // quote runs to the end of the text, and ParseDefault then rejects it.
      if (c == '"') quoted = !quoted;
      if (!quoted && (c == ',' || c == ')')) break;
      ++pos_;
    }
    std::string_view value = text_.substr(start, pos_ - start);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
  }
  size_t column() const { return pos_ + 1; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The result is constant so that a bool parser can fail in a single return statement.
bool Fail(std::string *error, const Scanner &scanner, const std::string &what) {
  if (error) *error = what + " at column " + std::to_string(scanner.column());
  return false;
}

// Modifiers are taken before the name, so ByRef and ByVal cannot name a parameter. The byRef flag
// is only ever set, not cleared, so the caller passes a fresh Param.
bool ParseParam(Scanner &s, Param *param, std::string *error) {
  if (s.AcceptKeyword("ByRef")) {
    param->byRef = true;
  } else {
    s.AcceptKeyword("ByVal");
  }
  std::string_view name = s.Identifier();
  if (name.empty()) return Fail(error, s, "expected a parameter name");
  param->name = std::string(name);
  if (!s.AcceptKeyword("As")) return Fail(error, s, "expected As after parameter " + param->name);
  std::string_view typeName = s.Identifier();
  std::string typeError;
  std::optional<Type> type = ParseType(typeName, &typeError);
  if (!type) return Fail(error, s, typeError);
  param->type = *type;
  if (s.Accept('=')) {
    std::string_view text = s.DefaultText();
    std::string defaultError;
    // Empty text is refused for each type ParseType can give, so "= )" is an error.
    if (!ParseDefault(param->type, text, &defaultError)) {
      return Fail(error, s, "bad default for " + param->name + ": " + defaultError);
    }
    param->defaultText = std::string(text);
  }
  return true;
}

// Integer literals: decimal with an optional sign, or &h / &o / &b radix forms.
std::optional<int64_t> ParseIntegerLiteral(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // A bare "&h" has no digits; it skips this branch and fails below as a decimal.
  if (text.size() > 2 && text[0] == '&') {
    switch (std::tolower(static_cast<unsigned char>(text[1]))) {
      case 'h': base = 16; break;
      case 'o': base = 8; break;
      case 'b': base = 2; break;
      default: return std::nullopt;
    }
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // Parsing into an unsigned type accepts no second sign, so "--5" fails, and the end check
  // refuses leftovers such as "12x".
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // A radix form is a bit pattern; its negation wraps, as it does in unsigned arithmetic.
  if (base != 10) return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  // The negative side reaches one further: 9223372036854775808 is accepted only with a minus.
  // Negating while still unsigned avoids signed overflow for that value.
  uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// Names, ByRef, defaults and results are ignored: (a As Integer) and (ByRef b As Int32) count as
// the same.
bool SameParamTypes(const Signature &a, const Signature &b) {
  if (a.params.size() != b.params.size()) return false;
  for (size_t i = 0; i < a.params.size(); ++i) {
    const Type &x = a.params[i].type;
    const Type &y = b.params[i].type;
    if (x.kind != y.kind || !SameName(x.className, y.className)) return false;
  }
  return true;
}

// A well-formed name outside the table becomes an Object type without any check that such a class
// exists, so a misspelt "Intger" passes here.
std::optional<Type> ParseType(std::string_view text, std::string *error) {
  static constexpr struct {
    const char *name;
    Kind kind;
  } kBuiltIn[] = {
      {"Integer", Kind::Integer},       {"Int32", Kind::Integer}, {"Int64", Kind::Int64},
      {"Boolean", Kind::Boolean},       {"String", Kind::String}, {"MemoryBlock", Kind::MemoryBlock},
      {"FolderItem", Kind::FolderItem},
  };
  if (text.empty() || !IsIdentStart(text[0])) {
    if (error) *error = "expected a type name";
    return std::nullopt;
  }
  for (char c : text) {
    if (!IsIdentChar(c)) {
      if (error) *error = "bad type name " + std::string(text);
      return std::nullopt;
    }
  }
  for (const auto &builtIn : kBuiltIn) {
    if (SameName(text, builtIn.name)) return Type{builtIn.kind, {}};
  }
  return Type{Kind::Object, std::string(text)};
}

std::string TypeName(const Type &type) {
  switch (type.kind) {
    case Kind::Nil: return "Nil";
    case Kind::Integer: return "Integer";
    case Kind::Int64: return "Int64";
    case Kind::Boolean: return "Boolean";
    case Kind::String: return "String";
    case Kind::MemoryBlock: return "MemoryBlock";
    case Kind::FolderItem: return "FolderItem";
    case Kind::Object: return type.className;
  }
  return "?";
}

std::optional<Signature> ParseDeclaration(std::string_view text, std::string *error) {
  Scanner s(text);
  Signature signature;
  std::string_view name = s.Identifier();
  if (name.empty()) {
    Fail(error, s, "expected a member name");
    return std::nullopt;
  }
  signature.name = std::string(name);
  if (s.Accept('(')) {
    if (!s.Accept(')')) {
      // Each comma demands another parameter, so "Foo(a As Integer,)" fails, while "Foo()" and
      // "Foo" give the same signature.
      do {
        Param param;
        if (!ParseParam(s, &param, error)) return std::nullopt;
        signature.params.push_back(std::move(param));
      } while (s.Accept(','));
      if (!s.Accept(')')) {
        Fail(error, s, "expected ',' or ')'");
        return std::nullopt;
      }
    }
  }
  if (s.AcceptKeyword("As")) {
    std::string typeError;
    std::optional<Type> type = ParseType(s.Identifier(), &typeError);
    if (!type) {
      Fail(error, s, typeError);
      return std::nullopt;
    }
    signature.result = *type;
  }
  // Without this check, "Foo Integer" would pass as a plain "Foo".
  if (!s.AtEnd()) {
    Fail(error, s, "unexpected text");
    return std::nullopt;
  }
  return signature;
}

std::optional<DefaultValue> ParseDefault(const Type &type, std::string_view text, std::string *error) {
  DefaultValue value;
  auto fail = [&](const std::string &what) -> std::optional<DefaultValue> {
    if (error) *error = what;
    return std::nullopt;
  };
  switch (type.kind) {
    case Kind::Integer:
    case Kind::Int64: {
      std::optional<int64_t> number = ParseIntegerLiteral(text);
      if (!number) return fail("not an integer: " + std::string(text));
      // The range applies to the value, not the bit pattern: &hFFFFFFFF is 4294967295 and is
      // refused for Integer but accepted for Int64.
      if (type.kind == Kind::Integer &&
          (*number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max())) {
        return fail("out of the Integer range: " + std::string(text));
      }
      value.number = *number;
      return value;
    }
    case Kind::Boolean:
      if (SameName(text, "True"))
        value.number = 1;
      else if (!SameName(text, "False"))
        return fail("not a Boolean: " + std::string(text));
      return value;
    case Kind::String: {
      // The length check keeps a lone quote from serving as both the opening and the closing one.
      if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        return fail("not a string literal: " + std::string(text));
      }
      std::string_view body = text.substr(1, text.size() - 2);
      for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '"') {
          // A quote inside a literal is written twice.
          if (i + 1 >= body.size() || body[i + 1] != '"') return fail("stray quote in " + std::string(text));
          // Skips the first quote of a pair so the second is stored once: "a""b" yields a"b.
          ++i;
        }
        value.text.push_back(body[i]);
      }
      return value;
    }
    case Kind::MemoryBlock:
    case Kind::FolderItem:
    case Kind::Object:
      if (!SameName(text, "Nil")) return fail("only Nil can be the default of " + TypeName(type));
      value.isNil = true;
      return value;
    case Kind::Nil: break;
  }
  return fail("no default possible");
}

}  // namespace hostemu::detail
