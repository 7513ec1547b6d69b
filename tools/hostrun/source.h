// Places in a program's text and the messages tied to them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostrun {

// A line and a column, both from 1; columns count characters, not bytes.
struct Location {
  int line = 0;
  int column = 0;
};

// A syntax or type error, reported as file:line:column: error: message.
struct Diagnostic {
  Location where;
  std::string message;
};

// The errors of one program, in the order of their places in the text, one
// a line, up to a bound: past it the rest would mostly be echoes of the
// first ones.
class Diagnostics {
 public:
  static constexpr size_t kMost = 20;

  void Add(Location where, std::string message);
  bool empty() const { return list_.empty(); }
  bool full() const { return list_.size() >= kMost; }
  // Whether errors were found past the bound and left out.
  bool truncated() const { return truncated_; }
  const std::vector<Diagnostic> &list() const { return list_; }

 private:
  std::vector<Diagnostic> list_;
  bool truncated_ = false;
};

// Case-insensitive comparison of names, as the language compares keywords,
// identifiers and type names, for letters of any script; LowerName is the
// form two names that are the same share.
bool SameName(std::string_view a, std::string_view b);
std::string LowerName(std::string_view name);

// Of the candidates, the one nearest to a misspelt name (by edit distance,
// without case), or the empty string when none is near enough to suggest.
std::string NearestName(std::string_view name, const std::vector<std::string> &candidates);

}  // namespace hostrun
