// The stand-ins of the Mac frameworks a plugin links against. A Mac host has
// its frameworks loaded for the life of the process, so the emulator opens
// them once and never closes them: a plugin that brought them in itself
// would otherwise take them away when it is unloaded, and with them what
// they made and keep for the process (CoreFoundation's object and fault
// tables, which would then read as leaked).
#pragma once

#include <string>

namespace hostemu::detail {

// By their paths in the build: a sanitizer's dlopen searches no folder the
// program was linked to look in.
inline constexpr const char *kFileManagerLibrary = HOSTEMU_FILE_MANAGER_LIBRARY;
inline constexpr const char *kCoreFoundationLibrary = HOSTEMU_CORE_FOUNDATION_LIBRARY;

// The stand-in's handle, for the rest of the process; null and a message
// if it cannot be opened.
void *OpenPlatformLibrary(const char *file, std::string *error);

// Opens every stand-in before a plugin is loaded, as a host starts with its
// frameworks loaded.
bool OpenPlatformLibraries(std::string *error);

}  // namespace hostemu::detail
