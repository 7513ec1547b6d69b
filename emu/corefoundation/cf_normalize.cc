// Unicode normalisation of mutable strings, through ICU's normalisers.
#include <unicode/unorm2.h>

#include "cf_string.h"

namespace {

// Puts the text of a mutable string into one of four Unicode normal forms. CFStringNormalize
// checks the string, gets ICU's normalizer for the form here, and replaces the text with what
// Normalized returns. An unknown form, an immutable string or an ICU error stops the process.
const UNormalizer2 *NormalizerFor(CFStringNormalizationForm form, UErrorCode *status) {
  switch (form) {
    case kCFStringNormalizationFormD: return unorm2_getNFDInstance(status);
    case kCFStringNormalizationFormKD: return unorm2_getNFKDInstance(status);
    case kCFStringNormalizationFormC: return unorm2_getNFCInstance(status);
    case kCFStringNormalizationFormKC: return unorm2_getNFKCInstance(status);
  }
  cf::Fatal("CFStringNormalize", "unknown normalization form %d", static_cast<int>(form));
}

// Runs ICU once to learn the length of the result and once to write it.
std::u16string Normalized(const UNormalizer2 *normalizer, const std::u16string &text) {
  const auto source_length = static_cast<int32_t>(text.size());
  UErrorCode status = U_ZERO_ERROR;
  // With no room given, ICU reports an overflow and returns the length needed: 2 for U+00E9 in
  // form D. An empty result does not overflow, so plain success is accepted too.
  int32_t length = unorm2_normalize(normalizer, text.data(), source_length, nullptr, 0, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    cf::Fatal("CFStringNormalize", "ICU: %s", u_errorName(status));
  }
  std::u16string result(static_cast<size_t>(length), u'\0');
  // ICU calls do nothing when handed a failing status, so the overflow must be cleared first.
  status = U_ZERO_ERROR;
  unorm2_normalize(normalizer, text.data(), source_length, result.data(), length, &status);
  if (U_FAILURE(status)) cf::Fatal("CFStringNormalize", "ICU: %s", u_errorName(status));
  return result;
}

}  // namespace

void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm) {
  cf::String &string = cf::ExpectString(theString, "CFStringNormalize");
  if (!string.is_mutable) cf::Fatal("CFStringNormalize", "%p is immutable", theString);
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2 *normalizer = NormalizerFor(theForm, &status);
  if (U_FAILURE(status)) cf::Fatal("CFStringNormalize", "ICU: %s", u_errorName(status));
  string.text = Normalized(normalizer, string.text);
}
