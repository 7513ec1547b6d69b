// Objects made, retained and released on several threads at once keep an
// exact count.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cf_test_support.h"
#include "creators.h"

namespace cf_test {
namespace {

TEST(CFLifetimeThreads, CountIsKeptAcrossThreads) {
  const CFIndex live = CFTestingLiveObjectCount();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        CFURLRef url = MakeURL("/a/b");
        CFRetain(url);
        CFStringRef leaf = CFURLCopyLastPathComponent(url);
        CFRelease(url);
        CFRelease(leaf);
        CFRelease(url);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(CFTestingLiveObjectCount(), live);
}

}  // namespace
}  // namespace cf_test
