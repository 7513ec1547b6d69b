// The CoreFoundation calls that make objects and can be made to fail, once.
// CF_CREATORS(X) expands X for each name; the fault table's enum and names
// are made from it, and cf_faults.cc checks that each is a declared call.
#pragma once

#define CF_CREATORS(X)                        \
  X(CFStringCreateMutableCopy)                \
  X(CFStringCreateWithCharacters)             \
  X(CFStringCreateWithBytes)                  \
  X(CFStringCreateWithCString)                \
  X(CFURLCreateFromFileSystemRepresentation)  \
  X(CFURLCopyLastPathComponent)               \
  X(CFURLCreateCopyDeletingLastPathComponent) \
  X(CFURLCopyAbsoluteURL)
