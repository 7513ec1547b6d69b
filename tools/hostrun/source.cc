#include "source.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

namespace hostrun {

void Diagnostics::Add(Location where, std::string message) {
  if (full()) {
    truncated_ = true;
    return;
  }
  // One error a line: a second one there is most often the first one's echo
  // (a character the lexer skipped leaves a statement the parser refuses).
  for (const Diagnostic &d : list_) {
    if (d.where.line == where.line) return;
  }
  // In the order of the text, whichever part of the front end found them.
  auto later = std::find_if(list_.begin(), list_.end(), [&](const Diagnostic &d) {
    return d.where.line > where.line || (d.where.line == where.line && d.where.column > where.column);
  });
  list_.insert(later, {where, std::move(message)});
}

bool SameName(std::string_view a, std::string_view b) {
  auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (!ascii(a) || !ascii(b)) return LowerName(a) == LowerName(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Non-ASCII letters are folded by Unicode's simple case folding; bytes that
// are no UTF-8 stay as they are.
std::string LowerName(std::string_view name) {
  std::string s;
  s.reserve(name.size());
  const auto *bytes = reinterpret_cast<const uint8_t *>(name.data());
  const auto length = static_cast<int32_t>(name.size());
  for (int32_t i = 0; i < length;) {
    if (bytes[i] < 0x80) {
      s.push_back(static_cast<char>(std::tolower(bytes[i++])));
      continue;
    }
    int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      s.append(name.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
      continue;
    }
    uint8_t folded[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(folded, n, u_foldCase(c, U_FOLD_CASE_DEFAULT));
    s.append(reinterpret_cast<const char *>(folded), static_cast<size_t>(n));
  }
  return s;
}

namespace {

size_t EditDistance(const std::string &a, const std::string &b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string NearestName(std::string_view name, const std::vector<std::string> &candidates) {
  const std::string wanted = LowerName(name);
  // Up to a third of the name may be wrong (so nothing of one or two letters).
  size_t best = wanted.size() / 3 + 1;
  std::string nearest;
  for (const std::string &c : candidates) {
    size_t d = EditDistance(wanted, LowerName(c));
    if (d < best) {
      best = d;
      nearest = c;
    }
  }
  return nearest;
}

}  // namespace hostrun
