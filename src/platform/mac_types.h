// Basic Mac OS scalar types shared by the File Manager and CoreFoundation
// declarations.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
#define MAC_EXTERN_C extern "C"
#else
#define MAC_EXTERN_C
#endif

// Marks a platform call as exported from the library that implements it.
#define MAC_EXPORT MAC_EXTERN_C __attribute__((visibility("default")))

typedef int16_t OSErr;
typedef int32_t OSStatus;
typedef uint8_t Boolean;
typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef uint16_t UniChar;
typedef uint32_t UniCharCount;
typedef uint32_t OSType;
typedef uint32_t TextEncoding;
typedef char *Ptr;
