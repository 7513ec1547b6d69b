// The fixture of the end-to-end tests: the real bundle loaded into a fresh
// host emulator per test, a temporary folder of real files, and calls by
// declaration that check, after every call, that the plugin left nothing
// alive or held in the host beyond what the call handed back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "file_manager.h"
#include "host.h"
#include "temp_folder.h"

namespace hostemu {
void PrintTo(const Accounting &live, std::ostream *out);
}  // namespace hostemu

namespace lbs_test {

using hostemu::CallResult;
using hostemu::HostOptions;
using hostemu::Value;

// A host version as the tests name it: a number, or none at all.
struct HostVersion {
  const char *label;
  std::optional<double> version;
};

void PrintTo(const HostVersion &version, std::ostream *out);

// Every host version the plugin distinguishes, oldest first.
extern const HostVersion kHostVersions[7];

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The options of the host the test starts with; tests may restart the host
  // with others through StartHost, once they hold no value of the old one.
  virtual HostOptions Options() const { return HostOptions{}; }
  void StartHost(HostOptions options);

  hostemu::Host &host() { return *host_; }
  // Ends the host without the final accounting: for a test that has itself
  // checked what the host keeps.
  void AbandonHost() { host_.reset(); }

  // Files in the test's own folder.
  std::string PathOf(const std::string &name) const;
  void WriteFile(const std::string &name, const std::string &bytes) const;
  std::string ReadFile(const std::string &name) const;
  bool Exists(const std::string &name) const;
  // The entries of the folder, sidecars included, sorted.
  std::vector<std::string> Listing() const;
  // What the File Manager's catalog says of a file: sizes and Finder info.
  FSCatalogInfo CatalogOf(const std::string &name) const;

  // Host values.
  Value Item(const std::string &name) { return host_->NewFolderItem(PathOf(name)); }
  Value Text(const std::string &bytes, uint32_t encoding = kREALTextEncodingUTF8) {
    return host_->NewString(bytes, encoding);
  }
  Value Block(const std::string &bytes);
  std::string BlockBytes(const Value &block) const;

  // Calls by declaration. Each expects the host program to see no error of
  // its own (no such member, wrong types), and checks the accounting.
  CallResult Call(const Value &receiver, const std::string &method, std::vector<Value> args = {});
  CallResult Shared(const std::string &method, std::vector<Value> args = {});
  CallResult Extension(const Value &receiver, const std::string &method, std::vector<Value> args = {});
  CallResult Get(const Value &object, const std::string &property);
  CallResult Set(const Value &object, const std::string &property, Value value);

  // Shorthands over the calls above.
  Value Open(const std::string &name, bool write);  // by folderitem; expects a stream
  Value Create(const std::string &name);            // by folderitem; expects a stream
  int32_t Lasterror(const Value &stream);
  int64_t Length(const Value &stream);
  int64_t Position(const Value &stream);
  void SetPosition(const Value &stream, int64_t position);
  void Write(const Value &stream, const std::string &bytes);  // "WriteBlock"
  std::string Read(const Value &stream, int32_t count);       // "ReadBlock"; "" for nil
  void Close(const Value &stream);

 private:
  // Checks that the host holds nothing for the plugin any more, and ends it.
  void StopHost();
  CallResult Checked(const std::string &what, CallResult result, const hostemu::Accounting &before);

  std::optional<lbs_testing::TempFolder> folder_;
  std::filesystem::path dir_;
  std::unique_ptr<hostemu::Host> host_;
  long cfObjectsAtStart_ = 0;
};

// The entries of an AppleDouble sidecar, as a standard reader sees them.
struct AppleDouble {
  bool valid = false;
  std::optional<std::string> finderInfo;    // entry 9
  std::optional<std::string> resourceFork;  // entry 2
};
AppleDouble ReadAppleDouble(const std::string &bytes);

// A four-character code from its text, most significant byte first.
uint32_t FourCC(const char (&code)[5]);
// The big-endian 32-bit number at bytes[offset].
uint32_t BigEndian32(const std::string &bytes, size_t offset);

}  // namespace lbs_test
