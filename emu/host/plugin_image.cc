/*
 * Turns a plugin's path into its entry point and keeps the image loaded until Unload. Load finds
 * the executable, opens the platform libraries ahead of it, and then either hands a Mach-O file to
 * macho_ or copies any other file and opens the copy with dlopen. handle_ belongs to the second
 * way alone and is set only once REALPluginMain has been found, so a failed load leaves nothing to
 * close.
 */
#include "plugin_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform_libraries.h"
#include "plist.h"

namespace hostemu::detail {
namespace {

// Reads errno, so it must be called before anything else can change it.
std::string ErrnoText(const std::string &what) { return what + ": " + std::strerror(errno); }

// Copies a file to a new private file in the temporary folder.
bool CopyToTemp(const std::string &source, std::string *copy, std::string *error) {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/hostemu-plugin-XXXXXX.so";
  // The 3 is the length of ".so", which must stay behind the X's. mkstemps writes the chosen name
  // into pattern, which from here on names the real file.
  int out = mkstemps(pattern.data(), 3);
  if (out < 0) {
    *error = ErrnoText("cannot make a copy of the plugin in " + pattern);
    return false;
  }
  int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  if (!ok) *error = ErrnoText("cannot open " + source);
  char buffer[1 << 16];
  while (ok) {
    ssize_t n = read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = ErrnoText("cannot read " + source);
      ok = false;
      break;
    }
    // write may take less than it was given: if 40000 of 65536 bytes go out, the next round writes
    // the other 25536.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        *error = ErrnoText("cannot write " + pattern);
        ok = false;
        break;
      }
      done += w;
    }
  }
  if (in >= 0) close(in);
  // A delayed write error may show only at close. An earlier error keeps its own message.
  if (close(out) != 0 && ok) {
    *error = ErrnoText("cannot write " + pattern);
    ok = false;
  }
  if (!ok) {
    // A partial copy is removed here, since the caller gets no name to remove it by.
    unlink(pattern.c_str());
    return false;
  }
  *copy = pattern;
  return true;
}

}  // namespace

bool ExecutableOf(const std::string &path, std::string *executable, std::string *error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = ErrnoText("cannot find " + path);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *executable = path;
    return true;
  }
  std::string plistPath = path + "/Contents/Info.plist";
  std::ifstream in(plistPath, std::ios::binary);
  if (!in) {
    *error = "the bundle " + path + " has no Contents/Info.plist";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::optional<std::string> name = PlistString(text.str(), "CFBundleExecutable");
  // A slash could lead out of Contents/MacOS, as "../other" would, so such a name is refused like
  // a missing one.
  if (!name || name->empty() || name->find('/') != std::string::npos) {
    *error = plistPath + " names no CFBundleExecutable";
    return false;
  }
  *executable = path + "/Contents/MacOS/" + *name;
  return true;
}

REALPluginMainProc PluginImage::Load(const std::string &path, std::string *error) {
  if (handle_) {
    *error = "a plugin is loaded already";
    return nullptr;
  }
  std::string executable;
  if (!ExecutableOf(path, &executable, error)) return nullptr;
  if (!OpenPlatformLibraries(error)) return nullptr;
  if (IsMachO(executable)) return macho_.Load(executable, error);
  std::string copy;
  if (!CopyToTemp(executable, &copy, error)) return nullptr;
  // RTLD_NOW resolves the functions at once, so a missing one fails the load and not a later call.
  void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The loaded image needs no name on disk: removed at once, the copy
  // cannot outlive a process that crashes or is killed.
  unlink(copy.c_str());
  if (!handle) {
    const char *why = dlerror();
    *error = "cannot load " + executable + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  auto main = reinterpret_cast<REALPluginMainProc>(dlsym(handle, "REALPluginMain"));
  if (!main) {
    *error = executable + " exports no REALPluginMain";
    dlclose(handle);
    return nullptr;
  }
  handle_ = handle;
  return main;
}

PluginImage::~PluginImage() { Unload(); }

void PluginImage::Unload() {
  macho_.Unload();
  if (!handle_) return;
  dlclose(handle_);
  // Cleared so that the destructor, after an explicit Unload, does not close the handle twice.
  handle_ = nullptr;
}

}  // namespace hostemu::detail
