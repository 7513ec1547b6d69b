// Making strings, copying them and reading their characters.
#include "cf_string.h"

#include <cstring>

#include "cf_extras.h"
#include "cf_faults.h"
#include "utf8.h"

namespace cf {

// Makes immutable strings from UTF-16 units or UTF-8 bytes, makes mutable copies, and reads
// contents back. The creating calls ask ShouldFail before they judge lengths and pointers, so a
// refused call is still counted, and they end in Adopt, which gives the caller the first
// reference. Calls that take a string begin with ExpectString, which stops the process on a bad
// reference.
CFStringRef MakeString(std::u16string text) {
  return static_cast<CFStringRef>(Adopt(std::make_unique<String>(std::move(text), /*is_mutable=*/false)));
}

String &ExpectString(CFTypeRef ref, const char *call) {
  // The cast relies on Expect having checked the kind, and on String being the class that carries
  // kString.
  return static_cast<String &>(Expect(ref, Kind::kString, call));
}

namespace {

CFStringRef MakeStringFromUTF8(std::string_view bytes, CFStringEncoding encoding) {
  if (encoding != kCFStringEncodingUTF8) return nullptr;
  std::optional<std::u16string> text = DecodeUTF8(bytes);
  return text ? MakeString(std::move(*text)) : nullptr;
}

}  // namespace
}  // namespace cf

CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef, CFIndex maxLength, CFStringRef theString) {
  const cf::String &source = cf::ExpectString(theString, "CFStringCreateMutableCopy");
  // Comes after the reference check, so a bad reference stops the process even when a failure is
  // set.
  if (cf::ShouldFail(cf::Creator::kCFStringCreateMutableCopy)) return nullptr;
  // A positive maximum must hold the initial contents; 0 means no maximum.
  if (maxLength < 0 || (maxLength > 0 && static_cast<size_t>(maxLength) < source.text.size())) {
    return nullptr;
  }
  return static_cast<CFMutableStringRef>(
      const_cast<void *>(cf::Adopt(std::make_unique<cf::String>(source.text, /*is_mutable=*/true))));
}

CFIndex CFStringGetLength(CFStringRef theString) {
  return static_cast<CFIndex>(cf::ExpectString(theString, "CFStringGetLength").text.size());
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer) {
  const cf::String &string = cf::ExpectString(theString, "CFStringGetCharacters");
  const auto length = static_cast<CFIndex>(string.text.size());
  // Subtracting avoids the overflow that location + length could have, and location is already
  // known not to exceed length. For a length of 5, {3, 2} passes because 2 is not above 5 - 3,
  // while {3, 3} stops the process.
  if (range.location < 0 || range.length < 0 || range.location > length || range.length > length - range.location) {
    cf::Fatal("CFStringGetCharacters", "range {%ld, %ld} is outside a string of length %ld",
              static_cast<long>(range.location), static_cast<long>(range.length), static_cast<long>(length));
  }
  // An empty range needs no buffer, so null is accepted here, even with the location at the end of
  // the string.
  if (range.length == 0) return;
  if (buffer == nullptr) cf::Fatal("CFStringGetCharacters", "null buffer");
  std::memcpy(buffer, string.text.data() + range.location, static_cast<size_t>(range.length) * sizeof(UniChar));
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar *chars, CFIndex numChars) {
  if (cf::ShouldFail(cf::Creator::kCFStringCreateWithCharacters)) return nullptr;
  if (numChars < 0 || (chars == nullptr && numChars > 0)) return nullptr;
  std::u16string text(static_cast<size_t>(numChars), u'\0');
  // Skipped for an empty string, where chars may be null, which memcpy does not allow even for
  // zero bytes.
  if (numChars > 0) std::memcpy(text.data(), chars, text.size() * sizeof(UniChar));
  return cf::MakeString(std::move(text));
}

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8 *bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean) {
  if (cf::ShouldFail(cf::Creator::kCFStringCreateWithBytes)) return nullptr;
  if (numBytes < 0 || (bytes == nullptr && numBytes > 0)) return nullptr;
  return cf::MakeStringFromUTF8(std::string_view(reinterpret_cast<const char *>(bytes), static_cast<size_t>(numBytes)),
                                encoding);
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char *cStr, CFStringEncoding encoding) {
  if (cf::ShouldFail(cf::Creator::kCFStringCreateWithCString)) return nullptr;
  // Must precede the conversion to a string_view, which measures the C string and cannot take
  // null.
  if (cStr == nullptr) return nullptr;
  return cf::MakeStringFromUTF8(cStr, encoding);
}

Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize, CFStringEncoding encoding) {
  const cf::String &string = cf::ExpectString(theString, "CFStringGetCString");
  if (encoding != kCFStringEncodingUTF8 || buffer == nullptr || bufferSize <= 0) return false;
  std::optional<std::string> bytes = cf::EncodeUTF8(string.text);
  // Equality is refused to leave room for the NUL: "abc" needs a bufferSize of 4. The buffer is
  // untouched on failure.
  if (!bytes || bytes->size() >= static_cast<size_t>(bufferSize)) return false;
  std::memcpy(buffer, bytes->c_str(), bytes->size() + 1);
  return true;
}
