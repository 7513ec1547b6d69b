// The plugin bundle the suites load: the one the build makes beside them, or
// the one LBS_TEST_BUNDLE names (the CTest runs labelled "macho" name the
// Mac bundle, which the host emulator loads as dyld would).
#pragma once

#include <cstdlib>
#include <string>

namespace lbs_testing {

inline std::string BundleUnderTest(const std::string &built) {
  const char *named = std::getenv("LBS_TEST_BUNDLE");
  return named && *named ? std::string(named) : built;
}

}  // namespace lbs_testing
