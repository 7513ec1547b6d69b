// The files the benchmarks work on: a temporary folder, a source file of
// pseudo-random bytes, and the page cache warmed over it.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// The two kinds of file the transfers read: pseudo-random bytes, which no
// layer can compress or skip and whose first byte already stops a scan for
// ASCII, and plain text (English-like words, punctuation and lines, every
// byte below 0x80), which such a scan must read to the end.
enum class Data { kRandom, kText };
const char *DataName(Data data);  // "random", "text"

// Writes `size` bytes of a fixed sequence of that kind to `path`.
void WriteSourceFile(const std::string &path, int64_t size, Data data = Data::kRandom);

// The first `size` bytes of a file.
std::string ReadPrefix(const std::string &path, size_t size);

// Reads the whole file once so that later reads come from the page cache.
void WarmPageCache(const std::string &path);

// The file's size, or -1 when it cannot be had.
int64_t FileSize(const std::string &path);

// True when the two files hold the same bytes.
bool SameContents(const std::string &a, const std::string &b);

// Removes a file if it is there; any other failure ends the program.
void RemoveFile(const std::string &path);

}  // namespace bench
