// Loading a plugin: bundle folders and plain libraries, each host with a
// fresh copy, and plugins linked into the program.
#include <dlfcn.h>

#include <fstream>

#include "support.h"

namespace hostemu::testing {
namespace {

int Loads(Host &host) { return host.CallShared("Counter", "Loads").value.integer(); }

TEST(Loading, ABundleFolderOrItsExecutableLoadsAndRegisters) {
  for (std::string path : {std::string(FixtureBundle()), FixtureExecutable()}) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.Load(path, &error)) << path << ": " << error;
    EXPECT_NE(host.FindClass("Counter"), nullptr) << path;
    EXPECT_EQ(Loads(host), 1) << path;
  }
}

// The test keeps the library loaded itself: without a private copy every
// host would share the statics of that one image.
TEST(Loading, EveryHostStartsThePluginFromScratch) {
  void *kept = dlopen(FixtureExecutable().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(kept, nullptr) << dlerror();
  for (int i = 0; i < 3; ++i) {
    FixtureHost host;
    EXPECT_EQ(Loads(*host), 1) << "host " << i;
  }
  dlclose(kept);
}

// CoreFoundation stays loaded once the plugin is gone, as a Mac host's
// frameworks do. This program does not link it (the File Manager it does),
// so only the host can have loaded it.
TEST(Loading, CoreFoundationOutlivesThePlugin) {
  { FixtureHost host; }
  void *loaded = dlopen("libcorefoundation.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr);
  if (loaded) dlclose(loaded);
}

// Nothing is left on disk for a crash or a kill to leave behind, whether
// the load succeeds or fails.
TEST(Loading, TheCopyIsGoneOnceLoaded) {
  TempFolder tmp;
  std::string previous = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  {
    FixtureHost host;
    EXPECT_EQ(Loads(*host), 1);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }
  std::ofstream(tmp / "garbage.so") << "not a library";
  Host refused;
  std::string error;
  EXPECT_FALSE(refused.Load(tmp / "garbage.so", &error));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1) << "only garbage.so";
  if (previous.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", previous.c_str(), 1);
}

TEST(Loading, FailuresAreExplained) {
  TempFolder tmp;
  std::filesystem::create_directories(tmp / "NoPlist.bundle/Contents/MacOS");
  std::filesystem::create_directories(tmp / "NoExecutable.bundle/Contents");
  std::ofstream(tmp / "NoExecutable.bundle/Contents/Info.plist")
      << "<plist><dict><key>CFBundleName</key><string>x</string></dict></plist>";
  std::ofstream(tmp / "garbage.so") << "not a library";
  struct Case {
    std::string path;
    const char *mentions;
  } cases[] = {
      {tmp / "missing.bundle", "missing.bundle"},
      {tmp / "NoPlist.bundle", "Info.plist"},
      {tmp / "NoExecutable.bundle", "CFBundleExecutable"},
      {tmp / "garbage.so", "garbage.so"},
  };
  for (const Case &c : cases) {
    Host host;
    std::string error;
    EXPECT_FALSE(host.Load(c.path, &error)) << c.path;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.path << ": " << error;
  }
}

TEST(Loading, ALibraryWithoutTheEntryFunctionIsRefused) {
  Host host;
  std::string error;
  const char *library = sizeof(void *) == 4 ? "/lib/i386-linux-gnu/libdl.so.2" : "/lib/x86_64-linux-gnu/libdl.so.2";
  if (!std::filesystem::exists(library)) GTEST_SKIP() << library << " is not here";
  EXPECT_FALSE(host.Load(library, &error));
  EXPECT_NE(error.find("REALPluginMain"), std::string::npos) << error;
}

TEST(Loading, ASecondLoadIntoOneHostIsRefused) {
  FixtureHost host;
  std::string error;
  EXPECT_FALSE(host->Load(FixtureBundle(), &error));
  EXPECT_NE(error.find("already"), std::string::npos);
}

REALResolver gAttachedResolver = nullptr;
void AttachedMain(REALResolver resolver) {
  gAttachedResolver = resolver;
  reinterpret_cast<RegisterPluginVersionProc>(resolver("RegisterPluginVersion"))(11);
}

TEST(Loading, AttachCallsAPluginMainOfTheProgram) {
  Host host;
  host.Attach(&AttachedMain);
  EXPECT_EQ(gAttachedResolver, &Host::Resolve);
  EXPECT_EQ(host.declaredVersion(), 11);
  EXPECT_EQ(Host::Current(), &host);
}

TEST(Loading, NoHostIsCurrentOnceItIsGone) {
  { Host host; }
  EXPECT_EQ(Host::Current(), nullptr);
  EXPECT_EQ(Host::Resolve("REALBuildString"), nullptr);
}

}  // namespace
}  // namespace hostemu::testing
