// CoreFoundation calls beyond the plugin's own set: making strings from
// characters or UTF-8, reading them back, and reading what a URL names.
// Tests and tools use them; the plugin does not include this header.
//
// They keep CoreFoundation's rules: a call whose name holds "Create" or
// "Copy" hands the caller an object to release with CFRelease; a "Get" call
// hands out nothing to release.
#pragma once

#include "core_foundation.h"

typedef UInt32 CFStringEncoding;

// The only encoding these calls convert; any other is refused.
enum { kCFStringEncodingUTF8 = 0x08000100 };

// A string of `numChars` UTF-16 code units copied from `chars`; null when
// `numChars` is negative or `chars` is null with a length above 0.
MAC_EXPORT CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar *chars, CFIndex numChars);

// A string decoded from `numBytes` bytes in `encoding`; null for an
// encoding other than UTF-8 or for bytes that are not well-formed UTF-8.
// A leading byte-order mark is kept as a character.
MAC_EXPORT CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8 *bytes, CFIndex numBytes,
                                               CFStringEncoding encoding, Boolean isExternalRepresentation);

// As CFStringCreateWithBytes, for a NUL-terminated `cStr`.
MAC_EXPORT CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char *cStr, CFStringEncoding encoding);

// Writes the string, NUL-terminated, into `buffer` of `bufferSize` bytes.
// False when it does not fit, when `encoding` is not UTF-8, or when the
// string holds a lone surrogate that UTF-8 cannot carry.
MAC_EXPORT Boolean CFStringGetCString(CFStringRef theString, char *buffer, CFIndex bufferSize,
                                      CFStringEncoding encoding);

// Writes the URL's POSIX path, NUL-terminated, into `buffer`: as written
// when `resolveAgainstBase` is false (a relative URL stays relative), else
// made absolute against the directory current when the URL was made, with
// "." and ".." segments of the joined path resolved. A trailing slash is
// dropped except from "/". False when the path does not fit.
MAC_EXPORT Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8 *buffer,
                                                    CFIndex maxBufLen);

// True when the URL names a directory, i.e. its path ends in a slash.
MAC_EXPORT Boolean CFURLHasDirectoryPath(CFURLRef url);

// The URL made absolute against its base, as a new URL without a base; a URL
// that is already absolute gives itself, retained once more.
MAC_EXPORT CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL);

// How many references to `cf` are held.
MAC_EXPORT CFIndex CFGetRetainCount(CFTypeRef cf);

// True when both are strings with the same UTF-16 code units, or both are
// URLs with the same path, the same base and the same directory flag.
MAC_EXPORT Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
