#include "platform_libraries.h"

#include <dlfcn.h>

namespace hostemu::detail {

void *OpenPlatformLibrary(const char *file, std::string *error) {
  // Never unloaded, so the handle is never closed; opening it again only
  // finds the same library.
  void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char *why = dlerror();
    *error = std::string("cannot load ") + file + ": " + (why ? why : "unknown error");
  }
  return handle;
}

bool OpenPlatformLibraries(std::string *error) {
  for (const char *file : {kFileManagerLibrary, kCoreFoundationLibrary}) {
    if (!OpenPlatformLibrary(file, error)) return false;
  }
  return true;
}

}  // namespace hostemu::detail
