// The path arithmetic of file URLs, on POSIX paths held as bytes.
//
// A URL's path is kept as its file system representation (not percent-
// encoded), with a trailing slash exactly when the URL names a directory.
// The rules are CoreFoundation's, so that callers see what they would on
// macOS: "." and ".." segments are kept as written and only resolved when a
// relative path is joined to its base.
#pragma once

#include <string>
#include <string_view>

namespace cf::url_path {

// `path` without its trailing slashes; "/" (and any run of slashes alone)
// stays "/".
std::string WithoutTrailingSlashes(std::string_view path);

// `path` ending in exactly one more slash unless it already ends in one.
std::string AsDirectory(std::string_view path);

// The POSIX path a URL path stands for: one trailing slash dropped, except
// from "/".
std::string_view FileSystemPath(std::string_view path);

// The last component of the file system path: "b" for "/a/b/" and for
// "/a/b", "/" for "/", "a" for "a".
std::string_view LastComponent(std::string_view path);

// The path without its last component: "/" for "/a", "a/" for "a/b", "./"
// for "a", "/../" for "/", and for a last component of "." or ".." the path
// with "../" added.
std::string DeletingLastComponent(std::string_view path);

// The relative `path` joined to the directory path `base` (ending in a
// slash), with its "." and ".." segments resolved; ".." above the root
// stays at the root.
std::string Resolve(std::string_view base, std::string_view path);

}  // namespace cf::url_path
