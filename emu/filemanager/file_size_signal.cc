// A write past the process's file-size limit (RLIMIT_FSIZE) raises SIGXFSZ,
// whose default action ends the process. The File Manager reports such a
// write as a full disk instead: while the signal is ignored the write fails
// with EFBIG, after the bytes that fit. The signal is ignored when the
// library loads, and only if the program left it at its default: a program
// that handles or ignores it itself keeps its choice (and its writes still
// fail with EFBIG once its handler returns).
#include <signal.h>

namespace {

__attribute__((constructor)) void IgnoreFileSizeSignalByDefault() {
  struct sigaction current;
  if (sigaction(SIGXFSZ, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
      (current.sa_flags & SA_SIGINFO) != 0)
    return;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace
