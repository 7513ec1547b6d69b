/*
 * Turns program text in UTF-8 into a list of tokens, each with the line and column where it
 * starts. Run alternates between skipping blanks, comments and joined lines and letting Next
 * choose a reader by the first character. The readers share one position, which Advance moves
 * forward together with the line and column. A reader that meets bad text reports it, moves past
 * it and yields no token, so one pass can gather several errors. The keyword and operator tables
 * serve both to recognise tokens and, in Spelling, to name them in messages.
 */
#include "lexer.h"

#include <unicode/uchar.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hostrun {
namespace {

struct Spelled {
  Tok token;
  std::string_view text;
};

constexpr Spelled kKeywords[] = {
#define HOSTRUN_TOKEN(token, spelling) {Tok::token, spelling},
    HOSTRUN_KEYWORDS(HOSTRUN_TOKEN)
#undef HOSTRUN_TOKEN
};

// Order matters here: Operator takes the first entry that matches, so an operator that begins with
// another one has to be listed before it.
constexpr Spelled kOperators[] = {
#define HOSTRUN_TOKEN(token, spelling) {Tok::token, spelling},
    HOSTRUN_OPERATORS(HOSTRUN_TOKEN)
#undef HOSTRUN_TOKEN
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the well-formed UTF-8 sequence at text[i] and its
// length; length 0 for a byte that starts none.
struct Decoded {
  char32_t code = 0;
  size_t length = 0;
};

Decoded DecodeUtf8(std::string_view text, size_t i) {
  auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return {lead, 1};
  // The high bits of the lead byte give the length: 110 for two bytes, 1110 for three, 11110 for
  // four. A continuation byte fits none of these and gives 0.
  size_t length = (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || i + length > text.size()) return {};
  // Keeps the payload bits of the lead byte, five, four or three of them. For C3 A9 this leaves 3,
  // and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    auto c = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(c)) return {};
    code = (code << 6) | (c & 0x3F);
  }
  // The least code point that needs each length. A smaller one is an overlong form, such as C0 80
  // for 0, and is refused along with surrogates and values past U+10FFFF.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

std::string HexByte(unsigned char c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[c >> 4], kDigits[c & 15]};
}

std::string CodePoint(char32_t c) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Starts at the highest digit to show, with at least four digits: 0xE9 gives U+00E9 and 0x1F600
  // gives U+1F600.
  for (int shift = c > 0xFFFFF ? 20 : c > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
    hex.push_back(kDigits[(c >> shift) & 15]);
  return "U+" + hex;
}

// Good for a single Run, since the position is not reset. It holds only a view of the source and a
// plain pointer to the errors, so both must outlive it.
class Lexer {
 public:
  Lexer(std::string_view source, Diagnostics *errors) : source_(source), errors_(errors) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    if (ReadableAsUtf8()) {
      while (true) {
        SkipBlanksAndComments();
        if (AtEnd()) break;
        Token token;
        token.where = Here();
        // On false the error is already reported and at least one byte consumed, so the loop still
        // reaches the end.
        if (Next(&token)) tokens.push_back(std::move(token));
      }
    }
    // Added even when the text was not readable, so the list is never empty and its last token
    // tells where reading stopped.
    Token end;
    end.where = Here();
    tokens.push_back(end);
    return tokens;
  }

 private:
  bool AtEnd() const { return pos_ >= source_.size(); }
  // Past the end this gives '\0', so looking ahead needs no bounds check. A zero byte in the
  // source looks the same, which is why the end is tested with AtEnd.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0'; }
  Location Here() const { return {line_, column_}; }

  // Moves on by bytes, counting characters for the column.
  void Advance(size_t bytes = 1) {
    for (size_t end = std::min(pos_ + bytes, source_.size()); pos_ < end; ++pos_) {
      if (source_[pos_] == '\n') {
        ++line_;
        column_ = 1;
      } else if (!IsContinuation(static_cast<unsigned char>(source_[pos_]))) {
        ++column_;
      }
    }
  }

  void Fail(Location where, std::string message) { errors_->Add(where, std::move(message)); }

  // A UTF-8 byte order mark is skipped; UTF-16 text is named and not read.
  bool ReadableAsUtf8() {
    // Set directly, because Advance would count the mark as a character and put the first token in
    // column 2.
    if (source_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    std::string_view head = source_.substr(0, 4);
    const char *order = nullptr;
    if (head.substr(0, 2) == "\xFF\xFE") {
      order = "UTF-16 text (little-endian, with a byte order mark)";
    } else if (head.substr(0, 2) == "\xFE\xFF") {
      order = "UTF-16 text (big-endian, with a byte order mark)";
    } else if (head.size() >= 2 && head[0] != '\0' && head[1] == '\0') {
      // Without a mark, the zero half of an ASCII first character gives the order away: D is 44 00
      // in little-endian text and 00 44 in big-endian.
      order = "UTF-16 text (little-endian)";
    } else if (head.size() >= 2 && head[0] == '\0' && head[1] != '\0') {
      order = "UTF-16 text (big-endian)";
    }
    if (!order) return true;
    Fail({1, 1}, std::string("the program is ") + order + "; hostrun reads programs in UTF-8");
    return false;
  }

  bool IsNameStartAt(size_t i) const {
    if (i >= source_.size()) return false;
    auto c = static_cast<unsigned char>(source_[i]);
    if (c < 0x80) return std::isalpha(c) || c == '_';
    Decoded d = DecodeUtf8(source_, i);
    return d.length && u_hasBinaryProperty(static_cast<UChar32>(d.code), UCHAR_XID_START);
  }
  // The length of the name character at i, 0 for none.
  size_t NamePartAt(size_t i) const {
    // The result is in bytes, so callers can pass it straight to Advance and move over a whole
    // character.
    if (i >= source_.size()) return 0;
    auto c = static_cast<unsigned char>(source_[i]);
    if (c < 0x80) return std::isalnum(c) || c == '_' ? 1 : 0;
    Decoded d = DecodeUtf8(source_, i);
    return d.length && u_hasBinaryProperty(static_cast<UChar32>(d.code), UCHAR_XID_CONTINUE) ? d.length : 0;
  }
  bool AfterNamePart() const {
    if (pos_ == 0) return false;
    // Steps back over continuation bytes to the lead byte of the previous character, since
    // NamePartAt can only decode from there.
    size_t i = pos_ - 1;
    while (i > 0 && IsContinuation(static_cast<unsigned char>(source_[i]))) --i;
    return NamePartAt(i) != 0;
  }

  void SkipToLineEnd() {
    while (!AtEnd() && Peek() != '\n') Advance();
  }

  // Stops at a line break without consuming it, because Next makes a token of it; a comment
  // therefore still leaves its line ended. '\r' counts as a blank, so CRLF gives one LineEnd. This
  // must run before Next, which would read Rem or a lone _ as a name.
  void SkipBlanksAndComments() {
    while (!AtEnd()) {
      char c = Peek();
      if (c == ' ' || c == '\t' || c == '\r') {
        Advance();
      } else if (c == '\'' || (c == '/' && Peek(1) == '/') || IsRem()) {
        SkipToLineEnd();
      } else if (AtLineContinuation()) {
        SkipToLineEnd();
        // Steps over the line break itself, so no LineEnd token comes between the joined lines. At
        // the end of the source it does nothing.
        Advance();
      } else {
        return;
      }
    }
  }

  // "Rem" starts a comment wherever a name could start; it is no name itself.
  bool IsRem() const { return SameName(source_.substr(pos_, 3), "rem") && !AfterNamePart() && !NamePartAt(pos_ + 3); }

  // A lone _ with nothing after it on its line but blanks or a comment joins
  // the next line to this one.
  bool AtLineContinuation() const {
    // A _ that touches a name character belongs to a name, as in _x.
    if (Peek() != '_' || AfterNamePart() || NamePartAt(pos_ + 1)) return false;
    for (size_t i = pos_ + 1; i < source_.size(); ++i) {
      char c = source_[i];
      if (c == '\n' || c == '\'' || (c == '/' && i + 1 < source_.size() && source_[i + 1] == '/')) return true;
      if (c != ' ' && c != '\t' && c != '\r') return false;
    }
    // The end of the source counts like the end of a line.
    return true;
  }

  // Expects blanks to be skipped and the source not to be at its end. The based literal is tried
  // before the operators, or &hFF would be read as & and the name hFF.
  bool Next(Token *token) {
    char c = Peek();
    if (c == '\n') {
      token->kind = Tok::LineEnd;
      Advance();
      return true;
    }
    if (IsNameStartAt(pos_)) return Name(token);
    if (std::isdigit(static_cast<unsigned char>(c))) return Number(token);
    if (c == '&' && StartsBasedLiteral()) return Based(token);
    if (c == '"') return String(token);
    return Operator(token);
  }

  bool Name(Token *token) {
    size_t start = pos_;
    for (size_t n; (n = NamePartAt(pos_)) != 0;) Advance(n);
    token->text = std::string(source_.substr(start, pos_ - start));
    token->kind = Tok::Name;
    // A match changes only the kind; the text keeps the spelling used in the source.
    for (const Spelled &k : kKeywords) {
      if (SameName(k.text, token->text)) token->kind = k.token;
    }
    return true;
  }

  // Digits, then a fraction or an exponent for a floating-point literal.
  bool Number(Token *token) {
    size_t start = pos_;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
    bool real = false;
    // The point is taken only with a digit after it, so in 5.x it is left for the next token.
    if (Peek() == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
      real = true;
      Advance();
      while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
    }
    if ((Peek() == 'e' || Peek() == 'E') &&
        (std::isdigit(static_cast<unsigned char>(Peek(1))) ||
         ((Peek(1) == '+' || Peek(1) == '-') && std::isdigit(static_cast<unsigned char>(Peek(2)))))) {
      real = true;
      // Takes the e and the character after it, a sign or the first digit; the loop takes the
      // rest. An e without digits, as in 2e, is not consumed above and ends in the error below.
      Advance(2);
      while (std::isdigit(static_cast<unsigned char>(Peek()))) Advance();
    }
    if (NamePartAt(pos_)) return Skip(token->where, "unexpected character after a number");
    std::string digits(source_.substr(start, pos_ - start));
    if (real) {
      token->kind = Tok::Real;
      token->real = std::strtod(digits.c_str(), nullptr);
      if (std::isinf(token->real)) return Skip(token->where, "floating-point literal is too large");
      return true;
    }
    uint64_t value = 0;
    for (char d : digits) {
      uint64_t digit = static_cast<uint64_t>(d - '0');
      // Tests before multiplying, so value never overflows. With 922337203685477580 read so far, a
      // 7 gives exactly the largest int64_t and is accepted, while an 8 lowers the bound to
      // 922337203685477579 and is refused. No sign is seen here, so the limit is the same after a
      // minus.
      if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 10) {
        return Skip(token->where, "integer literal is too large");
      }
      value = value * 10 + digit;
    }
    token->kind = Tok::Integer;
    token->number = static_cast<int64_t>(value);
    return true;
  }

  // &h starts a hexadecimal literal; &o and &b an octal or binary one when a
  // digit of their base follows (else & joins a name that starts with o or b).
  bool StartsBasedLiteral() const {
    char base = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek(1))));
    // No digit is asked for, so &hello is read as a literal and reported, whereas &order stays &
    // and a name.
    if (base == 'h') return true;
    if (base == 'o') return Peek(2) >= '0' && Peek(2) <= '7';
    if (base == 'b') return Peek(2) == '0' || Peek(2) == '1';
    return false;
  }

  // &h, &o and &b followed by digits of their base: the bits of a 64-bit integer.
  bool Based(Token *token) {
    char base = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek(1))));
    // Bits per digit, so 1 << bits is the base.
    const int bits = base == 'h' ? 4 : base == 'o' ? 3 : 1;
    const char *name = base == 'h' ? "hexadecimal" : base == 'o' ? "octal" : "binary";
    Advance(2);
    uint64_t value = 0;
    int digits = 0;
    while (true) {
      char d = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
      // 99 is above every base, so any other character ends the digits, as does a digit too large
      // for the base, such as the 8 in &o18.
      int digit = std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : 99;
      if (digit >= (1 << bits)) break;
      // The next shift would push set bits out of the top. Leading zeros do no harm, because the
      // value counts and not the number of digits.
      if (value >> (64 - bits) != 0) {
        while (std::isxdigit(static_cast<unsigned char>(Peek()))) Advance();
        return Skip(token->where, std::string(name) + " literal is too large");
      }
      value = (value << bits) | static_cast<uint64_t>(digit);
      ++digits;
      Advance();
    }
    // Only &h can get here without digits; StartsBasedLiteral has already seen one for &o and &b.
    if (digits == 0) return Skip(token->where, std::string("expected ") + name + " digits after &" + base);
    if (NamePartAt(pos_)) return Skip(Here(), "unexpected character after a number");
    token->kind = Tok::Integer;
    // The bits are kept as they are, so &hFFFFFFFFFFFFFFFF is -1.
    token->number = static_cast<int64_t>(value);
    return true;
  }

  // Reports an error and skips what remains of the word it is in.
  bool Skip(Location where, std::string message) {
    Fail(where, std::move(message));
    // Without this, 12ab would give an error and then a stray name ab.
    for (size_t n; (n = NamePartAt(pos_)) != 0;) Advance(n);
    return false;
  }

  // A string literal; "" inside it stands for one quote.
  bool String(Token *token) {
    Advance();
    std::string bytes;
    while (true) {
      // The line break is left in place, so the line still ends with its LineEnd token after the
      // error.
      if (AtEnd() || Peek() == '\n') {
        Fail(token->where, "string literal is not closed");
        return false;
      }
      char c = Peek();
      Advance();
      if (c == '"') {
        // A quote followed by another is kept once and reading goes on: "a""b" gives a"b.
        // Otherwise it closes the literal.
        if (Peek() != '"') break;
        Advance();
      }
      bytes.push_back(c);
    }
    token->kind = Tok::String;
    token->text = std::move(bytes);
    return true;
  }

  bool Operator(Token *token) {
    for (const Spelled &op : kOperators) {
      if (source_.substr(pos_, op.text.size()) == op.text) {
        token->kind = op.token;
        token->text = std::string(op.text);
        Advance(op.text.size());
        return true;
      }
    }
    auto c = static_cast<unsigned char>(Peek());
    Decoded d = DecodeUtf8(source_, pos_);
    if (c < 0x80) {
      std::string shown = std::isprint(c) ? std::string(1, static_cast<char>(c)) : "\\x" + HexByte(c);
      Fail(Here(), "unexpected character '" + shown + "'");
    } else if (d.length == 0) {
      Fail(Here(), "byte \\x" + HexByte(c) + " is not UTF-8 text");
      // Moves on by this one byte, so reading resumes at the next, which may start a valid
      // character.
      d.length = 1;
    } else if (d.code == 0xFEFF) {
      Fail(Here(), "unexpected byte order mark (U+FEFF); it belongs at the very start of a file, if anywhere");
    } else {
      Fail(Here(),
           "unexpected character " + CodePoint(d.code) + " '" + std::string(source_.substr(pos_, d.length)) + "'");
    }
    Advance(d.length ? d.length : 1);
    return false;
  }

  std::string_view source_;
  Diagnostics *errors_;
  // Counts bytes, while column_ counts characters; the two drift apart after the first non-ASCII
  // character on a line.
  size_t pos_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace

bool IsKeyword(Tok t) {
  for (const Spelled &k : kKeywords) {
    if (k.token == t) return true;
  }
  return false;
}

// For messages: kinds whose text varies get a description, keywords their bare spelling, operators
// theirs in quotes. A kind in neither table gives "?".
std::string Spelling(Tok t) {
  switch (t) {
    case Tok::Name: return "a name";
    case Tok::Integer:
    case Tok::Real: return "a number";
    case Tok::String: return "a string";
    case Tok::LineEnd: return "the end of the line";
    case Tok::EndOfProgram: return "the end of the program";
    default: break;
  }
  for (const Spelled &k : kKeywords) {
    if (k.token == t) return std::string(k.text);
  }
  for (const Spelled &op : kOperators) {
    if (op.token == t) return "'" + std::string(op.text) + "'";
  }
  return "?";
}

// Text that caused an error has no token in the result, so check errors before relying on the
// list. errors must not be null, as Fail writes through it.
std::vector<Token> Tokenize(std::string_view source, Diagnostics *errors) { return Lexer(source, errors).Run(); }

}  // namespace hostrun
