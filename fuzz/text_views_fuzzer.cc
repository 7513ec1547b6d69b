// The plugin's text views on arbitrary host strings: the first byte picks the
// string's encoding, the rest are its bytes. Both views are zero-terminated,
// and once the view object is gone the host holds exactly what it held
// before: no lock, string-data record or string left over, no misuse seen.
// The plugin starts once per process, on a host of the newest interface.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>
#include <string_view>

#include "host.h"
#include "plugin/entry.h"
#include "text/text.h"

namespace {

void Require(bool condition, const char *what) {
  if (condition) return;
  fprintf(stderr, "text views: %s\n", what);
  abort();
}

hostemu::Host &StartedHost() {
  static hostemu::Host *host = [] {
    auto *h = new hostemu::Host;
    h->Attach(REALPluginMain);
    return h;
  }();
  return *host;
}

constexpr uint32_t kEncodings[] = {kREALTextEncodingUTF8, kREALTextEncodingMacRoman, kREALTextEncodingASCII,
                                   kREALTextEncodingUnknown};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  hostemu::Host &host = StartedHost();
  uint32_t encoding = kEncodings[data[0] % std::size(kEncodings)];
  std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
  {
    hostemu::Value string = host.NewString(bytes, encoding);
    hostemu::Accounting before = host.Live();
    {
      rbText text(static_cast<REALstring>(string.handle()));
      const char *utf8 = text.GetUTF8();
      Require(utf8 != nullptr, "no UTF-8 view");
      Require(text.GetUTF8() == utf8, "the UTF-8 view moved");
      text.ConvertMacRoman();
      int32_t length = text.length(rbText::kMacRoman);
      Require(length >= 0, "no Mac Roman view");
      Require(text.view(rbText::kMacRoman)[length] == 0, "the Mac Roman view is not zero-terminated");
      Require(strlen(utf8) <= static_cast<size_t>(bytes.size()) * 3, "the UTF-8 view outgrew its text");
    }
    Require(host.Live() == before, "the views left something with the host");
  }
  Require(host.faults().empty(), "the host saw a misuse");
  return 0;
}
