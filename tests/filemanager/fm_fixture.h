// Shared fixture of the File Manager tests: a fresh temporary folder per
// test, removed afterwards, and small helpers over real files.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "file_manager.h"
#include "fm_testing.h"
#include "temp_folder.h"

namespace fmtest {

std::string ReadFile(const std::string &path);
void WriteFile(const std::string &path, const std::string &bytes);
bool Exists(const std::string &path);
std::u16string U16(const std::string &ascii);

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Also checks that the test closed every fork it opened.
  void TearDown() override;

  // A path inside the test's folder.
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }
  std::string Sidecar(const std::string &name) const { return dir_ + "/._" + name; }
  const std::string &dir() const { return dir_; }

  FSRef Ref(const std::string &path);
  // Creates name (with the bytes given) and gives its reference.
  FSRef MakeFile(const std::string &name, const std::string &bytes = "");
  FSIORefNum Open(const FSRef &ref, bool resource, SInt8 permission);
  FSIORefNum OpenFile(const std::string &name, bool resource, SInt8 permission);

  // One synchronous transfer at the mark.
  OSErr Write(FSIORefNum fork, const std::string &bytes, UInt32 *actual = nullptr);
  OSErr Read(FSIORefNum fork, UInt32 count, std::string *bytes);

  FSCatalogInfo CatalogInfo(const FSRef &ref, FSCatalogInfoBitmap which);

 private:
  std::optional<lbs_testing::TempFolder> folder_;
  std::string dir_;
};

}  // namespace fmtest
