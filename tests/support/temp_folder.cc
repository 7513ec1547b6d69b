/*
 * Ties a uniquely named folder on disk to the lifetime of an object.
 */
#include "temp_folder.h"

#include <errno.h>
#include <stdlib.h>

#include <system_error>

namespace lbs_testing {

TempFolder::TempFolder(const std::filesystem::path &parent) {
  const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path() : parent;
  std::string pattern = (base / "lbs-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "cannot make a folder in " + base.string());
  path_ = std::filesystem::canonical(pattern);
}

TempFolder::~TempFolder() {
  // With an error_code, remove_all reports failure without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace lbs_testing
