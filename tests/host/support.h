// Helpers of the host emulator's tests: a temporary folder per test and the
// fixture plugin loaded into a host.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host.h"

namespace hostemu::testing {

inline const char *FixtureBundle() { return HOST_FIXTURE_BUNDLE; }
inline std::string FixtureExecutable() { return std::string(HOST_FIXTURE_BUNDLE) + "/Contents/MacOS/HostFixture"; }

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hostemu-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A host with the fixture loaded; the host version picks the record layout
// (from 2012.0: interface 12, else 9).
class FixtureHost {
 public:
  explicit FixtureHost(HostOptions options = {}) : host_(std::move(options)) {
    std::string error;
    loaded_ = host_.Load(FixtureBundle(), &error);
    EXPECT_TRUE(loaded_) << error;
  }
  Host &operator*() { return host_; }
  Host *operator->() { return &host_; }

 private:
  Host host_;
  bool loaded_ = false;
};

inline HostOptions Version(std::optional<double> version) {
  HostOptions options;
  options.version = version;
  return options;
}

}  // namespace hostemu::testing
