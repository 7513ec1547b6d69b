#include "text/text.h"

#include "c_memory.h"
#include "c_string.h"

#include "bridge/glue.h"
#include "bridge/host_state.h"

const uint8_t EmptyBufferUInt8[4] = {0, 0, 0, 0};

namespace {

// The text of a host string read straight from its record, as older hosts
// allow while the plugin holds a reference to the string.
const uint8_t *RecordText(REALstring string, int32_t *length) {
  const auto *record = reinterpret_cast<const REALstringRecord *>(string);
  *length = record->length;
  return reinterpret_cast<const uint8_t *>(record->storage) + 1;
}

bool HasHighByte(const uint8_t *bytes, int32_t length) {
  for (int32_t i = 0; i < length; ++i)
    if (bytes[i] >= 0x80) return true;
  return false;
}

}  // namespace

rbText::rbText(REALstring string) {
  if (!string) return;

  if (REALGetStringEncoding(string) != kREALTextEncodingUnknown) {
    source = string;
    REALLockString(string);
  } else {
    // No particular encoding: plain ASCII is used as it is, anything else is
    // read as Mac Roman, in a string of its own that says so.
    rbData holder(string);
    if (!HasHighByte(holder.data, holder.length)) {
      source = string;
      REALLockString(string);
      plainASCII = true;
    } else if (holder.length <= INT32_MAX - 4) {
      source = originalREALBuildString(reinterpret_cast<const char *>(holder.data), holder.length);
      if (source) REALSetStringEncoding(source, kREALTextEncodingMacRoman);
    }
  }
  lengths[kMacRoman] = lengths[kUTF8] = -1;
}

rbText::~rbText() {
  if (source) REALUnlockString(source);
  ReleaseView(kMacRoman);
  ReleaseView(kUTF8);
}

const char *rbText::GetUTF8() {
  if (lengths[kUTF8] < 0) MakeView(kUTF8, kREALTextEncodingUTF8);
  return reinterpret_cast<const char *>(views[kUTF8]);
}

void rbText::ConvertMacRoman() { MakeView(kMacRoman, kREALTextEncodingMacRoman); }

void rbText::ReleaseView(View which) {
  if (converted[which]) {
    REALUnlockString(converted[which]);
    converted[which] = nullptr;
  }
  if (ownsStringData[which]) {
    REALDisposeStringData(&stringData[which], stringDataRoute[which]);
    ownsStringData[which] = false;
  }
  free(copies[which]);
  copies[which] = nullptr;
}

void rbText::MakeView(View which, uint32_t encoding) {
  ReleaseView(which);
  views[which] = EmptyBufferUInt8;
  lengths[which] = 0;
  if (!source) return;

  // Plain ASCII reads the same in every encoding, so it is taken unconverted.
  uint32_t wanted = plainASCII ? uint32_t{kREALTextEncodingUnknown} : encoding;
  // A version that is not a number fails the comparison: an older host.
  if (rbversion >= 2012.0) {
    if (!REALGetStringData(source, wanted, &stringData[which], &stringDataRoute[which])) return;
    ownsStringData[which] = true;
    views[which] = static_cast<const uint8_t *>(stringData[which].data);
    lengths[which] = stringData[which].length;
  } else if (plainASCII) {
    views[which] = RecordText(source, &lengths[which]);
  } else {
    converted[which] = REALConvertString(source, encoding);
    if (!converted[which]) return;
    views[which] = RecordText(converted[which], &lengths[which]);
  }
  EnsureZeroTerminated(which);
}

// Callers use a view as a C string, so a text that the host did not follow
// with a zero byte is handed out as a zero-filled copy of its own.
void rbText::EnsureZeroTerminated(View which) {
  const uint8_t *text = views[which];
  int32_t length = lengths[which];
  if (text && length >= 0 && text[length] == 0) return;
  if (text && length >= 0 && length <= INT32_MAX - 4) {
    copies[which] = static_cast<uint8_t *>(calloc(1, static_cast<size_t>(length) + 4));
    if (copies[which]) {
      memcpy(copies[which], text, static_cast<size_t>(length));
      views[which] = copies[which];
      return;
    }
  }
  views[which] = EmptyBufferUInt8;
  lengths[which] = 0;
}
