// Reaching the bytes of host strings on every host version: the string-data
// request, its disposal, and the rbData holder that gives back whatever it
// took to reach a string's bytes.
#pragma once

#include <stdint.h>

#include "host_interface.h"

// Which way a string-data record was filled, and so which way it goes back.
enum class StringDataRoute : uint8_t {
  kHost,  // filled by "PluginGetStringData"; returned to "PluginDisposeStringData",
          // or freed where the host lacks it
  kCopy,  // a malloc block of the plugin's own; released with free
};

// Fills `record` with the bytes of `string` in `encoding` (0xFFFF: the bytes
// as the string holds them). True: the record names the bytes, and the caller
// releases them with REALDisposeStringData, passing the route stored in
// `route`. False: no bytes, nothing to release, the record untouched.
bool REALGetStringData(REALstring string, uint32_t encoding, REALstringData *record, StringDataRoute *route);

// Gives back what a successful REALGetStringData put in `record`.
void REALDisposeStringData(REALstringData *record, StringDataRoute route);

// The bytes of one host string for the life of one call. On hosts after
// 2013.0 they come from REALGetStringData; on older hosts the holder locks
// the string and points into the host's own storage. `data` is null and
// `length` 0 when the holder has no bytes (a nil string, a failed request).
// The bytes need not be followed by a zero byte.
class rbData {
 public:
  rbData() = default;
  explicit rbData(REALstring string);
  ~rbData();
  rbData(const rbData &) = delete;
  rbData &operator=(const rbData &) = delete;

 private:
  REALstring lockedString = nullptr;
  REALstringData stringData{};
  bool ownsStringData = false;
  StringDataRoute stringDataRoute = StringDataRoute::kCopy;

 public:
  const uint8_t *data = nullptr;
  int32_t length = 0;
};
