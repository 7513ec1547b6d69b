// rbText: the text of a host string as zero-terminated UTF-8 or Mac Roman,
// made on demand and owned by the object until it is destroyed.
#pragma once

#include <stdint.h>

#include "host_interface.h"
#include "text/string_data.h"

// Four zero bytes: the text of every view that has none.
extern const uint8_t EmptyBufferUInt8[4];

class rbText {
 public:
  enum View { kMacRoman = 0, kUTF8 = 1 };

  // The string may be nil; its text is then empty in every view.
  explicit rbText(REALstring string);
  ~rbText();
  rbText(const rbText &) = delete;
  rbText &operator=(const rbText &) = delete;

  // The text in UTF-8, followed by a zero byte; never null. Made on the first
  // call; later calls give the same address without asking the host.
  const char *GetUTF8();

  // Makes the Mac Roman view, starting over each time. Readers call it while
  // length(kMacRoman) is negative and then read view(kMacRoman).
  void ConvertMacRoman();

  // A view's first byte, and its length in bytes: -1 while not made yet.
  const uint8_t *view(View which) const { return views[which]; }
  int32_t length(View which) const { return lengths[which]; }

 private:
  void MakeView(View which, uint32_t encoding);
  void EnsureZeroTerminated(View which);
  void ReleaseView(View which);

  REALstring source = nullptr;
  REALstring converted[2] = {nullptr, nullptr};
  int32_t lengths[2] = {0, 0};
  const uint8_t *views[2] = {EmptyBufferUInt8, EmptyBufferUInt8};
  uint8_t *copies[2] = {nullptr, nullptr};
  REALstringData stringData[2] = {};
  bool ownsStringData[2] = {false, false};
  StringDataRoute stringDataRoute[2] = {StringDataRoute::kCopy, StringDataRoute::kCopy};
  bool plainASCII = false;
};
