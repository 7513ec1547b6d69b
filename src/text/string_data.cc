#include "text/string_data.h"

#include "c_memory.h"
#include "c_string.h"

#include "bridge/entry_cache.h"
#include "bridge/glue.h"
#include "bridge/host_state.h"

namespace {

// The older route: a private copy of the bytes, made through the host's
// "LenB" and "StringGetCString", followed by four zero bytes.
bool CopyStringData(REALstring string, uint32_t encoding, REALstringData *record) {
  static StringGetCStringProc pCString;
  static REALLenBProc pLenB;
  CachedEntry(pCString, "StringGetCString");
  if (!pLenB) pLenB = reinterpret_cast<REALLenBProc>(REALLoadFrameworkMethod("LenB( s as string ) as integer"));
  if (!pLenB || !pCString || !string) return false;

  REALstring converted = nullptr;
  if (encoding != kREALTextEncodingUnknown && REALGetStringEncoding(string) != encoding) {
    converted = REALConvertString(string, encoding);
    if (!converted) return false;
  }
  REALstring source = converted ? converted : string;

  int32_t length = pLenB(source);
  const char *bytes = pCString(source);
  // No block for a length the record cannot carry with its four zeros, or
  // when the C library has none to give: then there are no bytes at all.
  char *block = nullptr;
  if (length >= 0 && length <= INT32_MAX - 4 && (bytes || length == 0))
    block = static_cast<char *>(malloc(static_cast<size_t>(length) + 4));
  if (block) {
    if (length > 0) memcpy(block, bytes, static_cast<size_t>(length));
    memset(block + length, 0, 4);
  }
  if (converted) REALUnlockString(converted);
  if (!block) return false;

  record->data = block;
  record->length = length;
  record->encoding = encoding;
  return true;
}

}  // namespace

bool REALGetStringData(REALstring string, uint32_t encoding, REALstringData *record, StringDataRoute *route) {
  static PluginGetStringDataProc pGetStringData;
  if (CachedEntry(pGetStringData, "PluginGetStringData")) {
    if (!pGetStringData(string, encoding, record)) return false;
    *route = StringDataRoute::kHost;
    return true;
  }
  if (!CopyStringData(string, encoding, record)) return false;
  *route = StringDataRoute::kCopy;
  return true;
}

void REALDisposeStringData(REALstringData *record, StringDataRoute route) {
  static PluginDisposeStringDataProc proc;
  switch (route) {
    case StringDataRoute::kHost:
      if (CachedEntry(proc, "PluginDisposeStringData")) {
        proc(record);
        break;
      }
      // A host without the entry point hands the block over with the bytes.
      [[fallthrough]];
    case StringDataRoute::kCopy: free(const_cast<void *>(record->data)); break;
  }
}

rbData::rbData(REALstring string) {
  if (!string) return;
  // A version that is not a number fails the comparison and reads the record.
  if (rbversion > 2013.0) {
    if (REALGetStringData(string, kREALTextEncodingUnknown, &stringData, &stringDataRoute)) {
      ownsStringData = true;
      data = static_cast<const uint8_t *>(stringData.data);
      length = stringData.length;
    }
    return;
  }
  lockedString = string;
  REALLockString(string);
  const auto *record = reinterpret_cast<const REALstringRecord *>(string);
  data = reinterpret_cast<const uint8_t *>(record->storage) + 1;
  length = record->length;
}

rbData::~rbData() {
  if (lockedString) REALUnlockString(lockedString);
  if (ownsStringData) REALDisposeStringData(&stringData, stringDataRoute);
}
