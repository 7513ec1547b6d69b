/*
 * Looks up one string in a property list by pulling tokens from a small lexer, without building a
 * tree. PlistString walks the key and value pairs of the top-level dictionary, steps over the
 * values of other keys and returns at the first match, so whatever follows the match goes
 * unchecked. The lexer only views the XML, which must outlive it, and its position moves forward
 * only. A Bad token ends the search with nullopt.
 */
#include "plist.h"

namespace hostemu::detail {
namespace {

struct Token {
  enum Type { End, Open, Close, Empty, Text, Bad } type = End;
  std::string name;  // tag name, or the unescaped text
};

// Splits XML into tags and text; skips the prolog, doctype and comments.
class Lexer {
 public:
  explicit Lexer(std::string_view xml) : xml_(xml) {}

  Token Next() {
    for (;;) {
      if (pos_ >= xml_.size()) return {Token::End, {}};
      if (xml_[pos_] != '<') return TextToken();
      // Comments must be tried before "<!", which would end "<!-- a>b -->" at the first '>' and
      // leave "b -->" as text.
      if (Skip("<?", "?>") || Skip("<!--", "-->") || Skip("<!", ">")) continue;
      size_t close = xml_.find('>', pos_);
      if (close == std::string_view::npos) return {Token::Bad, {}};
      std::string_view tag = xml_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      Token::Type type = Token::Open;
      if (!tag.empty() && tag.front() == '/') {
        type = Token::Close;
        tag.remove_prefix(1);
      } else if (!tag.empty() && tag.back() == '/') {
        type = Token::Empty;
        tag.remove_suffix(1);
      }
      // Attributes are dropped: <plist version="1.0"> gives the name plist. Without a blank, end
      // is npos and substr takes the whole tag.
      size_t end = tag.find_first_of(" \t\r\n");
      return {type, std::string(tag.substr(0, end))};
    }
  }

 private:
  bool Skip(std::string_view open, std::string_view close) {
    if (xml_.substr(pos_, open.size()) != open) return false;
    size_t end = xml_.find(close, pos_ + open.size());
    // An unterminated construct swallows the rest of the input, so the next token is End.
    pos_ = end == std::string_view::npos ? xml_.size() : end + close.size();
    return true;
  }

  Token TextToken() {
    size_t end = xml_.find('<', pos_);
    if (end == std::string_view::npos) end = xml_.size();
    std::string_view raw = xml_.substr(pos_, end - pos_);
    pos_ = end;
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        text.push_back(raw[i]);
        continue;
      }
      static constexpr struct {
        std::string_view entity;
        char c;
      } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool known = false;
      for (const auto &e : kEntities) {
        if (raw.substr(i, e.entity.size()) == e.entity) {
          text.push_back(e.c);
          // The loop's own ++i takes the last character: for "&lt;" i moves by 3 here and by 1
          // there.
          i += e.entity.size() - 1;
          known = true;
          break;
        }
      }
      // Only the five named entities are known; a numeric reference such as &#38; makes the token
      // Bad.
      if (!known) return {Token::Bad, {}};
    }
    return {Token::Text, std::move(text)};
  }

  std::string_view xml_;
  size_t pos_ = 0;
};

bool IsBlank(const Token &t) {
  return t.type == Token::Text && t.name.find_first_not_of(" \t\r\n") == std::string::npos;
}

Token NextSignificant(Lexer &lexer) {
  Token t = lexer.Next();
  while (IsBlank(t)) t = lexer.Next();
  return t;
}

// Skips the rest of an element whose opening tag has been read.
bool SkipElement(Lexer &lexer) {
  // Only the nesting is counted, names are not compared. An Empty tag leaves the depth as it is.
  int depth = 1;
  while (depth > 0) {
    Token t = lexer.Next();
    if (t.type == Token::End || t.type == Token::Bad) return false;
    if (t.type == Token::Open) ++depth;
    if (t.type == Token::Close) --depth;
  }
  return true;
}

// The text of an element up to its closing tag.
std::optional<std::string> ElementText(Lexer &lexer, const std::string &name) {
  // At most one text token is taken, so text split by a comment or a nested tag gives nullopt. An
  // element with nothing in it gives an empty string.
  Token t = lexer.Next();
  std::string text;
  if (t.type == Token::Text) {
    text = std::move(t.name);
    t = lexer.Next();
  }
  if (t.type != Token::Close || t.name != name) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> PlistString(std::string_view xml, std::string_view key) {
  Lexer lexer(xml);
  Token t = NextSignificant(lexer);
  if (t.type != Token::Open || t.name != "plist") return std::nullopt;
  t = NextSignificant(lexer);
  if (t.type != Token::Open || t.name != "dict") return std::nullopt;
  for (;;) {
    t = NextSignificant(lexer);
    // The dictionary's closing tag also ends up here, which is how a missing key gives nullopt.
    if (t.type != Token::Open || t.name != "key") return std::nullopt;
    std::optional<std::string> name = ElementText(lexer, "key");
    if (!name) return std::nullopt;
    Token value = NextSignificant(lexer);
    if (*name == key) {
      if (value.type == Token::Empty && value.name == "string") return std::string();
      if (value.type == Token::Open && value.name == "string") return ElementText(lexer, "string");
      return std::nullopt;
    }
    if (value.type == Token::Open) {
      if (!SkipElement(lexer)) return std::nullopt;
    } else if (value.type != Token::Empty) {
      return std::nullopt;
    }
  }
}

}  // namespace hostemu::detail
