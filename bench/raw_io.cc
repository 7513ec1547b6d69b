/*
 * Builds the baseline variants, which do the copies, small transfers and metadata queries with
 * direct system calls. Each factory captures its job by value, along with a page-aligned buffer or
 * an open descriptor where one is needed, and returns a lambda that runs the loop and reports the
 * blocks or calls done. Failures end the program, so a returned count stands for completed work.
 */
#include "raw_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "buffers.h"
#include "scratch.h"

namespace bench {

namespace {

// A descriptor that stays open for the life of a variant.
std::shared_ptr<int> SharedDescriptor(const std::string &path, int flags) {
  // The deleter closes the descriptor when the last lambda holding it is destroyed.
  return std::shared_ptr<int>(new int(OpenOrDie(path, flags)), [](int *fd) {
    close(*fd);
    delete fd;
  });
}

}  // namespace

Variant RawCopy(const CopyJob &job) {
  // Allocated once and reused by every run, so allocation is not part of the copy.
  auto buffer = PageAlignedBuffer(static_cast<size_t>(job.block));
  return {
      "pread/pwrite",
      [job] { RemoveFile(job.destination); },
      [job, buffer]() -> int64_t {
        char *bytes = buffer.get();
        const int in = OpenOrDie(job.source, O_RDONLY);
        const int out = OpenOrDie(job.destination, O_WRONLY | O_CREAT | O_TRUNC);
        int64_t blocks = 0;
        for (off_t offset = 0;;) {
          const ssize_t n = pread(in, bytes, static_cast<size_t>(job.block), offset);
          if (n < 0) Die("pread: %s", std::strerror(errno));
          // Zero means the end of the file. A source of 10 bytes with blocks of 4 gives reads of
          // 4, 4, 2 and 0, hence three blocks.
          if (n == 0) break;
          if (pwrite(out, bytes, static_cast<size_t>(n), offset) != n) {
            Die("pwrite: %s", std::strerror(errno));
          }
          offset += n;
          ++blocks;
        }
        close(in);
        // Closing the destination is checked because a file system may report a delayed write
        // error only here; the source was only read.
        if (close(out) != 0) Die("close: %s", std::strerror(errno));
        return blocks;
      },
  };
}

Variant RawSmallRead(const SmallJob &job) {
  auto fd = SharedDescriptor(job.path, O_RDONLY);
  return {
      "pread " + std::to_string(job.width),
      nullptr,
      [job, fd]() -> int64_t {
        // Holds the widest transfer, so job.width must not exceed 8.
        char bytes[8];
        off_t offset = 0;
        for (int64_t i = 0; i < job.calls; ++i) {
          if (offset + job.width > job.region) offset = 0;
          // pread takes its offset as an argument and leaves the descriptor's own position alone,
          // so nothing needs resetting between runs.
          if (pread(*fd, bytes, static_cast<size_t>(job.width), offset) != job.width) {
            Die("pread: %s", std::strerror(errno));
          }
          offset += job.width;
        }
        return job.calls;
      },
  };
}

Variant RawSmallWrite(const SmallJob &job) {
  auto fd = SharedDescriptor(job.path, O_WRONLY);
  return {
      "pwrite " + std::to_string(job.width),
      nullptr,
      [job, fd]() -> int64_t {
        char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        off_t offset = 0;
        for (int64_t i = 0; i < job.calls; ++i) {
          // Only a local variable is reset here; wrapping costs no system call.
          if (offset + job.width > job.region) offset = 0;
          if (pwrite(*fd, bytes, static_cast<size_t>(job.width), offset) != job.width) {
            Die("pwrite: %s", std::strerror(errno));
          }
          offset += job.width;
        }
        return job.calls;
      },
  };
}

Variant RawStat(const MetadataJob &job) {
  return {
      "stat",
      nullptr,
      [job]() -> int64_t {
        struct stat st;
        for (int64_t i = 0; i < job.calls; ++i) {
          // Resolves the path on every call, which fstat on an open descriptor does not.
          if (stat(job.path.c_str(), &st) != 0) Die("stat: %s", std::strerror(errno));
        }
        return job.calls;
      },
  };
}

Variant RawFstat(const MetadataJob &job) {
  auto fd = SharedDescriptor(job.path, O_RDONLY);
  return {
      "fstat",
      nullptr,
      [job, fd]() -> int64_t {
        struct stat st;
        for (int64_t i = 0; i < job.calls; ++i) {
          if (fstat(*fd, &st) != 0) Die("fstat: %s", std::strerror(errno));
        }
        return job.calls;
      },
  };
}

Variant RawOpenClose(const MetadataJob &job) {
  return {
      "open+close",
      nullptr,
      [job]() -> int64_t {
        for (int64_t i = 0; i < job.calls; ++i) close(OpenOrDie(job.path, O_RDONLY));
        return job.calls;
      },
  };
}

}  // namespace bench
