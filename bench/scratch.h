// The files the benchmarks work on: a temporary folder, a source file of
// pseudo-random bytes, and the page cache warmed over it.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Writes `size` bytes of a fixed pseudo-random sequence to `path`.
void WriteSourceFile(const std::string &path, int64_t size);

// Reads the whole file once so that later reads come from the page cache.
void WarmPageCache(const std::string &path);

// The file's size, or -1 when it cannot be had.
int64_t FileSize(const std::string &path);

// True when the two files hold the same bytes.
bool SameContents(const std::string &a, const std::string &b);

// Removes a file if it is there; any other failure ends the program.
void RemoveFile(const std::string &path);

}  // namespace bench
