// Helpers of the host emulator's tests: a temporary folder per test and the
// fixture plugin loaded into a host.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host.h"
#include "temp_folder.h"

namespace hostemu::testing {

inline const char *FixtureBundle() { return HOST_FIXTURE_BUNDLE; }
inline std::string FixtureExecutable() { return std::string(HOST_FIXTURE_BUNDLE) + "/Contents/MacOS/HostFixture"; }

using lbs_testing::TempFolder;

// An entry point of the host, by name, as the plugin's resolver gives it.
template <class Proc>
Proc Entry(const char *name) {
  return reinterpret_cast<Proc>(Host::Resolve(name));
}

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
