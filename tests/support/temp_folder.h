// A fresh folder for one test or run, removed with everything in it when the
// object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lbs_testing {

class TempFolder {
 public:
  // Made under `parent`, or under the system's temporary folder when
  // `parent` is empty. Throws std::system_error when it cannot be made.
  explicit TempFolder(const std::filesystem::path &parent = {});
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  // Without symbolic links, so that it compares equal to what getcwd and the
  // File Manager give for the same folder.
  const std::filesystem::path &path() const { return path_; }
  // The path of `name` in the folder.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace lbs_testing
