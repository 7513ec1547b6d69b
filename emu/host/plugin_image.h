// A plugin's executable, loaded from a private copy so that every host starts
// the plugin's statics from scratch: the dynamic loader shares a library that
// is opened twice under the same name. The copy is removed as soon as it is
// loaded.
#pragma once

#include <string>

#include "host_interface.h"
#include "macho_image.h"

namespace hostemu::detail {

class PluginImage {
 public:
  PluginImage() = default;
  ~PluginImage();
  PluginImage(const PluginImage &) = delete;
  PluginImage &operator=(const PluginImage &) = delete;

  // A bundle folder (Contents/Info.plist names Contents/MacOS/<executable>) or
  // a shared library; the executable is the Linux stand-in (ELF) or the Mac
  // bundle (Mach-O, see macho_image.h). Gives the plugin's REALPluginMain, or null and a message.
  REALPluginMainProc Load(const std::string &path, std::string *error);
  // Unloads the plugin; the destructor does it too.
  void Unload();

 private:
  void *handle_ = nullptr;
  MachOImage macho_;
};

// The executable a bundle folder names, or the path itself for a file.
bool ExecutableOf(const std::string &path, std::string *executable, std::string *error);

}  // namespace hostemu::detail
