// The Mac bundle loaded as dyld would load it, into the i386 emulator
// process: its segments mapped at a fresh address, its rebases applied, and
// its imports bound by library and name to the File Manager and
// CoreFoundation stand-ins and to the C library. Every load maps the file
// anew, so each host starts the plugin's statics from scratch.
//
// What Darwin i386 code expects of its callers and callees matches what this
// process gives it for the calls the plugin makes: the stack 16-byte aligned
// at calls (Linux i386 code keeps it so too), scalars, pointers and 64-bit
// integers passed and returned alike. The two differ in returning small
// structs (in registers on Darwin) and in long double; no call across the
// boundary does either (tests/layout/boundary_calls.py keeps it so).
#pragma once

#include <stddef.h>

#include <string>

#include "host_interface.h"

namespace hostemu::detail {

class MachOImage {
 public:
  MachOImage() = default;
  ~MachOImage();
  MachOImage(const MachOImage &) = delete;
  MachOImage &operator=(const MachOImage &) = delete;

  // Gives the bundle's REALPluginMain, or null and a message that names what
  // the file holds that this loader does not understand.
  REALPluginMainProc Load(const std::string &executable, std::string *error);
  void Unload();

 private:
  void *base_ = nullptr;
  size_t size_ = 0;
};

// Whether the file starts with the 32-bit little-endian Mach-O magic.
bool IsMachO(const std::string &executable);

}  // namespace hostemu::detail
