// The CoreFoundation string and URL calls the plugin uses to split and
// normalise paths.
#pragma once

#include "file_manager.h"
#include "mac_types.h"

typedef const void *CFTypeRef;
typedef const struct __CFString *CFStringRef;
// The same struct as CFStringRef without the const, so it converts implicitly where a CFStringRef
// is wanted.
typedef struct __CFString *CFMutableStringRef;
typedef const struct __CFURL *CFURLRef;
typedef const struct __CFAllocator *CFAllocatorRef;
typedef long CFIndex;

typedef struct CFRange {
  CFIndex location;
  CFIndex length;
} CFRange;

typedef enum CFStringNormalizationForm {
  // Splits composed characters: é, one unit as U+00E9, becomes U+0065 U+0301, two units. A length
  // must therefore be taken after normalising.
  kCFStringNormalizationFormD = 0,
  kCFStringNormalizationFormKD = 1,
  kCFStringNormalizationFormC = 2,
  kCFStringNormalizationFormKC = 3,
} CFStringNormalizationForm;

MAC_EXPORT CFTypeRef CFRetain(CFTypeRef cf);
MAC_EXPORT void CFRelease(CFTypeRef cf);

// A maxLength of 0 sets no limit, which leaves room for that growth. The caller owns the copy.
MAC_EXPORT CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef theString);
MAC_EXPORT void CFStringNormalize(CFMutableStringRef theString, CFStringNormalizationForm theForm);
MAC_EXPORT CFIndex CFStringGetLength(CFStringRef theString);
// Writes no terminator, and the range must lie within the string.
MAC_EXPORT void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar *buffer);

MAC_EXPORT CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8 *buffer,
                                                            CFIndex bufLen, Boolean isDirectory);
// Create or Copy in a call's name means that the caller releases the result.
MAC_EXPORT CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
MAC_EXPORT CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
MAC_EXPORT Boolean CFURLGetFSRef(CFURLRef url, FSRef *fsRef);
