// A host emulator with the plugin linked into the test program and started.
//
// The plugin's statics (the resolver, the host version, the entry-point
// caches, the class records) live for the process, as they do in a real host,
// so every test starts the plugin once in a process of its own: CTest runs
// each test separately, and bridge_tests run directly runs each selected
// test in a fresh process (tests/support/process_per_test_main.cc).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "host.h"
#include "plugin/entry.h"

inline hostemu::HostOptions HostAt(std::optional<double> version, std::set<std::string> withheld = {}) {
  hostemu::HostOptions options;
  options.version = version;
  options.withheld = std::move(withheld);
  return options;
}

// The host string a value holds, as the plugin receives it.
inline REALstring StringOf(const hostemu::Value &v) { return static_cast<REALstring>(v.handle()); }

class PluginHost {
 public:
  explicit PluginHost(hostemu::HostOptions options = {}) : host(std::move(options)) {
    static int starts = 0;
    if (++starts > 1) ADD_FAILURE() << "the plugin starts once per process; run one test per process";
    host.Attach(REALPluginMain);
  }

  // What the host holds now; compare with ExpectSettled() to show that a
  // piece of the plugin gave back everything it took.
  hostemu::Accounting Snapshot() const { return host.Live(); }

  // Nothing left locked or undisposed, nothing changed since `before`, and no
  // misuse of the host seen.
  void ExpectSettled(const hostemu::Accounting &before) const {
    hostemu::Accounting now = host.Live();
    EXPECT_EQ(now.stringLocks, 0);
    EXPECT_EQ(now.stringData, 0);
    EXPECT_EQ(now, before);
    EXPECT_TRUE(host.faults().empty()) << host.faults().front();
  }

  hostemu::Host host;
};
