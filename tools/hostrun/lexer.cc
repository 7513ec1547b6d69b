#include "lexer.h"

#include <cctype>
#include <limits>

namespace hostrun {

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Lexer {
 public:
  explicit Lexer(std::string_view source) : source_(source) {}

  std::optional<std::vector<Token>> Run(Diagnostic *error) {
    std::vector<Token> tokens;
    while (true) {
      SkipBlanksAndComments();
      Token token;
      token.where = {line_, Column()};
      if (AtEnd()) {
        token.kind = TokenKind::End;
        tokens.push_back(token);
        return tokens;
      }
      if (!Next(&token, error)) return std::nullopt;
      tokens.push_back(std::move(token));
    }
  }

 private:
  bool AtEnd() const { return pos_ >= source_.size(); }
  char Peek(size_t ahead = 0) const { return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0'; }
  int Column() const { return static_cast<int>(pos_ - lineStart_) + 1; }

  void SkipToLineEnd() {
    while (!AtEnd() && Peek() != '\n') ++pos_;
  }

  void SkipBlanksAndComments() {
    while (!AtEnd()) {
      char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '\'' || (c == '/' && Peek(1) == '/')) {
        SkipToLineEnd();
      } else if (IsRem()) {
        SkipToLineEnd();
      } else {
        return;
      }
    }
  }

  // "Rem" starts a comment wherever a name could start; it is no name itself.
  bool IsRem() const {
    if (!SameName(source_.substr(pos_, 3), "rem")) return false;
    if (pos_ > 0 && IsNamePart(source_[pos_ - 1])) return false;
    return !IsNamePart(Peek(3));
  }

  bool Fail(Diagnostic *error, Location where, std::string message) {
    *error = {where, std::move(message)};
    return false;
  }

  bool Next(Token *token, Diagnostic *error) {
    char c = Peek();
    if (c == '\n') {
      token->kind = TokenKind::LineEnd;
      ++pos_;
      ++line_;
      lineStart_ = pos_;
      return true;
    }
    if (IsNameStart(c)) {
      size_t start = pos_;
      while (IsNamePart(Peek())) ++pos_;
      token->kind = TokenKind::Name;
      token->text = std::string(source_.substr(start, pos_ - start));
      return true;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return Decimal(token, error);
    if (c == '&' && (Peek(1) == 'h' || Peek(1) == 'H')) return Hexadecimal(token, error);
    if (c == '"') return String(token, error);
    return Symbol(token, error);
  }

  bool Decimal(Token *token, Diagnostic *error) {
    uint64_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      uint64_t digit = static_cast<uint64_t>(Peek() - '0');
      if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 10) {
        return Fail(error, token->where, "integer literal is too large");
      }
      value = value * 10 + digit;
      ++pos_;
    }
    if (IsNamePart(Peek())) return Fail(error, {line_, Column()}, "unexpected character after a number");
    token->kind = TokenKind::Integer;
    token->number = static_cast<int64_t>(value);
    return true;
  }

  // &h followed by up to 16 hex digits: the bits of a 64-bit integer.
  bool Hexadecimal(Token *token, Diagnostic *error) {
    pos_ += 2;
    uint64_t value = 0;
    int digits = 0;
    while (std::isxdigit(static_cast<unsigned char>(Peek()))) {
      if (++digits > 16) return Fail(error, token->where, "hexadecimal literal is too large");
      char d = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
      value = value * 16 + static_cast<uint64_t>(d <= '9' ? d - '0' : d - 'a' + 10);
      ++pos_;
    }
    if (digits == 0) return Fail(error, token->where, "expected hexadecimal digits after &h");
    if (IsNamePart(Peek())) return Fail(error, {line_, Column()}, "unexpected character after a number");
    token->kind = TokenKind::Integer;
    token->number = static_cast<int64_t>(value);
    return true;
  }

  // A string literal; "" inside it stands for one quote.
  bool String(Token *token, Diagnostic *error) {
    ++pos_;
    std::string bytes;
    while (true) {
      if (AtEnd() || Peek() == '\n') return Fail(error, token->where, "string literal is not closed");
      char c = Peek();
      ++pos_;
      if (c == '"') {
        if (Peek() != '"') break;
        ++pos_;
      }
      bytes.push_back(c);
    }
    token->kind = TokenKind::String;
    token->text = std::move(bytes);
    return true;
  }

  bool Symbol(Token *token, Diagnostic *error) {
    static constexpr std::string_view kTwoCharacter[] = {"<=", ">=", "<>"};
    for (std::string_view symbol : kTwoCharacter) {
      if (source_.substr(pos_, 2) == symbol) {
        token->kind = TokenKind::Symbol;
        token->text = std::string(symbol);
        pos_ += 2;
        return true;
      }
    }
    static constexpr std::string_view kOneCharacter = "()+-*/\\&=<>,.";
    char c = Peek();
    if (kOneCharacter.find(c) == std::string_view::npos) {
      std::string shown = std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "\\x" + Hex(c);
      return Fail(error, token->where, "unexpected character '" + shown + "'");
    }
    token->kind = TokenKind::Symbol;
    token->text = std::string(1, c);
    ++pos_;
    return true;
  }

  static std::string Hex(char c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    unsigned char u = static_cast<unsigned char>(c);
    return {kDigits[u >> 4], kDigits[u & 15]};
  }

  std::string_view source_;
  size_t pos_ = 0;
  size_t lineStart_ = 0;
  int line_ = 1;
};

}  // namespace

std::optional<std::vector<Token>> Tokenize(std::string_view source, Diagnostic *error) {
  return Lexer(source).Run(error);
}

}  // namespace hostrun
