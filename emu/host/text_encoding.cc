/*
 * Converts string bytes between a few encodings in two ICU passes, from source bytes to UTF-16 and
 * from UTF-16 to target bytes. The name lookup decides which encodings can take part, and strict
 * converters make the result either the whole text or nullopt. Converters live for one call, so
 * calls share no state.
 */
#include "text_encoding.h"

#include <unicode/ucnv.h>

#include <memory>
#include <vector>

#include "host_interface.h"

namespace hostemu::detail {
namespace {

const char *ConverterName(uint32_t encoding) {
  switch (encoding) {
    case kREALTextEncodingMacRoman: return "macintosh";
    case kREALTextEncodingASCII: return "US-ASCII";
    case kREALTextEncodingUTF8: return "UTF-8";
    default: return nullptr;
  }
}

struct CloseConverter {
  void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

// A converter that stops at the first byte or character it cannot convert.
Converter OpenStrict(uint32_t encoding) {
  const char *name = ConverterName(encoding);
  if (!name) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  // ICU by default substitutes a replacement character and reports success; stopping turns bad
  // input into a failure status that Transcode can see.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // One check covers both calls, since ICU functions do nothing once the status holds a failure.
  if (U_FAILURE(status)) return nullptr;
  return c;
}

}  // namespace

bool ConvertibleEncoding(uint32_t encoding) { return ConverterName(encoding) != nullptr; }

bool SameBytes(uint32_t from, uint32_t to) {
  return from == to || from == kREALTextEncodingUnknown || to == kREALTextEncodingUnknown;
}

std::optional<std::string> Transcode(std::string_view bytes, uint32_t from, uint32_t to) {
  // Tested before converters are opened, so these bytes pass through without being validated.
  if (SameBytes(from, to)) return std::string(bytes);
  Converter source = OpenStrict(from);
  Converter target = OpenStrict(to);
  if (!source || !target) return std::nullopt;
  // Comes after the converter check, so an unknown encoding gives nullopt even for empty text.
  if (bytes.empty()) return std::string();
  // Every source byte gives at most one UTF-16 unit, and every unit at most
  // three bytes in the targets.
  std::vector<UChar> units(bytes.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  int32_t unitCount = ucnv_toUChars(source.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  // One Mac Roman byte for é gives one unit, a 4-byte buffer and 2 UTF-8 bytes, to which the
  // string is then cut.
  std::string out(static_cast<size_t>(unitCount) * 3 + 1, '\0');
  int32_t byteCount =
      ucnv_fromUChars(target.get(), out.data(), static_cast<int32_t>(out.size()), units.data(), unitCount, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(byteCount));
  return out;
}

}  // namespace hostemu::detail
