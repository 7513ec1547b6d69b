// What the process's allocator holds, for tests that show a plugin gives back
// C-library blocks the host handed over to it.
#include <malloc.h>
#include <stddef.h>

#include "host.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocators replace glibc's and keep their own figures.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace hostemu {

int64_t Host::HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace hostemu
