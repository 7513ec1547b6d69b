// Every File Manager call the library exports, once. FM_CALLS(X) expands X
// for each name; the fault table's enum and names are made from it, and
// faults.cc checks that each is a declared call.
#pragma once

#define FM_CALLS(X)        \
  X(FSGetDataForkName)     \
  X(FSGetResourceForkName) \
  X(FSOpenFork)            \
  X(FSCloseFork)           \
  X(FSFlushFork)           \
  X(FSGetForkCBInfo)       \
  X(FSGetForkSize)         \
  X(FSSetForkSize)         \
  X(FSGetForkPosition)     \
  X(FSSetForkPosition)     \
  X(FSAllocateFork)        \
  X(PBReadForkSync)        \
  X(PBWriteForkSync)       \
  X(PBReadForkAsync)       \
  X(PBWriteForkAsync)      \
  X(FSGetCatalogInfo)      \
  X(FSCreateFileUnicode)   \
  X(FSDeleteObject)        \
  X(FSPathMakeRef)         \
  X(FSMakeFSRefUnicode)
