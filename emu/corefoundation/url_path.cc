#include "url_path.h"

#include <vector>

namespace cf::url_path {
namespace {

struct Range {
  size_t location;
  size_t length;
};

// Where the last component of `path` lies, as CoreFoundation finds it: one
// trailing slash is looked past, the root's component is the slash itself,
// and a path ending in two slashes has an empty last component.
Range LastComponentRange(std::string_view path) {
  if (path.empty()) return {0, 0};
  size_t end = path.size();
  if (path[end - 1] == '/') {
    --end;
    if (end == 0) return {0, 1};
  }
  size_t slash = path.rfind('/', end - 1);
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  return {start, end - start};
}

bool IsDotOrDotDot(std::string_view component) { return component == "." || component == ".."; }

}  // namespace

std::string WithoutTrailingSlashes(std::string_view path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string_view::npos) return path.empty() ? std::string() : std::string("/");
  return std::string(path.substr(0, end + 1));
}

std::string AsDirectory(std::string_view path) {
  std::string result(path);
  if (result.empty() || result.back() != '/') result += '/';
  return result;
}

std::string_view FileSystemPath(std::string_view path) {
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string_view LastComponent(std::string_view path) {
  std::string_view fs_path = FileSystemPath(path);
  Range range = LastComponentRange(fs_path);
  return fs_path.substr(range.location, range.length);
}

std::string DeletingLastComponent(std::string_view path) {
  Range last = LastComponentRange(path);
  std::string_view component = path.substr(last.location, last.length);
  std::string result(path);
  if (component.empty() || component == "/" || IsDotOrDotDot(component)) {
    // Going up from here cannot remove anything written, so it says so.
    if (result.empty() || result.back() != '/') result += '/';
    result += "../";
    // "x/./../" is "x/../", and a leading "./../" is "../".
    if (result.size() > 7 && result.compare(result.size() - 6, 6, "/./../") == 0) {
      result.erase(result.size() - 5, 2);
    } else if (result == "./../") {
      result = "../";
    }
    return result;
  }
  if (last.location == 0) return "./";
  result.erase(last.location);
  return result;
}

std::string Resolve(std::string_view base, std::string_view path) {
  std::string joined = std::string(base) + std::string(path);
  // Absolute: every segment follows a slash; the last one may be empty.
  std::vector<std::string_view> segments;
  std::string_view rest = std::string_view(joined).substr(1);
  bool ends_as_directory = false;
  for (;;) {
    size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    if (segment == ".") {
      ends_as_directory = last;
    } else if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      ends_as_directory = last;
    } else {
      segments.push_back(segment);
      ends_as_directory = false;
    }
    if (last) break;
    rest.remove_prefix(slash + 1);
  }
  std::string result;
  for (std::string_view segment : segments) {
    result += '/';
    result += segment;
  }
  if (ends_as_directory || result.empty()) result += '/';
  return result;
}

}  // namespace cf::url_path
