/*
 * Generates the source files and reads, compares and removes files for the benchmarks. Contents
 * come from a generator with a fixed seed, so the same size and kind give the same bytes on every
 * run. The bulk work goes through buffers of kChunk bytes, with ReadFully hiding short and
 * interrupted reads. Most failures end the program through Die, but FileSize and SameContents
 * report theirs in the return value.
 */
#include "scratch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "harness.h"

namespace bench {

namespace {

// Must stay a multiple of 4: FillRandom stores whole 4-byte words and would leave a remainder
// unfilled.
constexpr size_t kChunk = 1 << 20;

// Fills the whole buffer, or gives the short count at the end of the file.
ssize_t ReadFully(int fd, char *buffer, size_t size, off_t offset) {
  // With 300 bytes left in the file, a request for 1 MiB returns 300 and the next one, further on,
  // returns 0. An error gives -1 even after some bytes have arrived.
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

const char *DataName(Data data) { return data == Data::kText ? "text" : "random"; }

namespace {

// xorshift32: cheap and fixed.
uint32_t Next(uint32_t *state) {
  *state ^= *state << 13;
  *state ^= *state >> 17;
  *state ^= *state << 5;
  return *state;
}

void FillRandom(std::vector<char> *chunk, uint32_t *state) {
  for (size_t i = 0; i + 4 <= chunk->size(); i += 4) {
    const uint32_t w = Next(state);
    std::memcpy(chunk->data() + i, &w, 4);
  }
}

// Words of prose, lines of about 70 characters.
void FillText(std::vector<char> *chunk, uint32_t *state, size_t *column) {
  // Words must stay ASCII, as kText promises bytes below 0x80. Adding or removing one changes the
  // whole generated text, since the count is the modulus.
  static const char *const kWords[] = {"the",     "of",     "and",    "a",       "to",    "in",     "is",     "file",
                                       "stream",  "fork",   "data",   "read",    "write", "block",  "string", "bytes",
                                       "which",   "that",   "with",   "for",     "host",  "plugin", "length", "offset",
                                       "program", "return", "value,", "memory.", "when",  "each"};
  size_t at = 0;
  while (at < chunk->size()) {
    const char *word = kWords[Next(state) % (sizeof kWords / sizeof kWords[0])];
    // A word that meets the end of the chunk is cut there: with 3 bytes left, "stream" leaves
    // "str", and the next chunk starts with a new word.
    for (const char *c = word; *c && at < chunk->size(); ++c, ++*column) (*chunk)[at++] = *c;
    if (at == chunk->size()) break;
    // Lines break after a whole word: from column 68, "offset" reaches 74 and the newline follows.
    // The column is the caller's, so a line can run on across chunks.
    if (*column >= 70) {
      (*chunk)[at++] = '\n';
      *column = 0;
    } else {
      (*chunk)[at++] = ' ';
      ++*column;
    }
  }
}

}  // namespace

void WriteSourceFile(const std::string &path, int64_t size, Data data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Die("cannot create %s: %s", path.c_str(), std::strerror(errno));
  std::vector<char> chunk(kChunk);
  // Must not be zero, which xorshift would map to zero for ever. The state carries over from chunk
  // to chunk, so chunks differ and a shorter file is a prefix of a longer one of its kind.
  uint32_t state = 0x9E3779B9u;
  size_t column = 0;
  for (int64_t done = 0; done < size;) {
    if (data == Data::kText) {
      FillText(&chunk, &state, &column);
    } else {
      FillRandom(&chunk, &state);
    }
    const size_t n = static_cast<size_t>(std::min<int64_t>(size - done, kChunk));
    if (pwrite(fd, chunk.data(), n, done) != static_cast<ssize_t>(n)) {
      Die("cannot write %s: %s", path.c_str(), std::strerror(errno));
    }
    done += static_cast<int64_t>(n);
  }
  if (close(fd) != 0) Die("cannot close %s: %s", path.c_str(), std::strerror(errno));
}

std::string ReadPrefix(const std::string &path, size_t size) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("cannot open %s: %s", path.c_str(), std::strerror(errno));
  std::string bytes(size, '\0');
  const ssize_t n = ReadFully(fd, bytes.data(), size, 0);
  close(fd);
  if (n != static_cast<ssize_t>(size)) Die("%s is shorter than %zu bytes", path.c_str(), size);
  return bytes;
}

void WarmPageCache(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("cannot open %s: %s", path.c_str(), std::strerror(errno));
  std::vector<char> buffer(kChunk);
  // A file of 1.5 MiB takes three rounds: a full chunk, half a chunk, then 0 bytes at offset 2
  // MiB, which ends the loop.
  for (off_t offset = 0;; offset += static_cast<off_t>(kChunk)) {
    const ssize_t n = ReadFully(fd, buffer.data(), kChunk, offset);
    if (n < 0) Die("cannot read %s: %s", path.c_str(), std::strerror(errno));
    if (n == 0) break;
  }
  close(fd);
}

int64_t FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool SameContents(const std::string &a, const std::string &b) {
  const int fa = open(a.c_str(), O_RDONLY);
  const int fb = open(b.c_str(), O_RDONLY);
  bool same = fa >= 0 && fb >= 0;
  std::vector<char> ba(kChunk), bb(kChunk);
  for (off_t offset = 0; same; offset += static_cast<off_t>(kChunk)) {
    const ssize_t na = ReadFully(fa, ba.data(), kChunk, offset);
    const ssize_t nb = ReadFully(fb, bb.data(), kChunk, offset);
    // The tests on the counts come first, so memcmp gets no negative length and compares just the
    // bytes both reads filled. Files of different length fail on the count; two empty files are
    // the same.
    same = na >= 0 && na == nb && std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) == 0;
    if (na <= 0) break;
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

void RemoveFile(const std::string &path) {
  // A missing file is accepted, so this can clear a destination before the first run has made one.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    Die("cannot remove %s: %s", path.c_str(), std::strerror(errno));
  }
}

}  // namespace bench
