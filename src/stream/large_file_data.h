// The instance data of LargeBinaryStreamQZT: the fork a stream works on, the
// result of its last operation, and its settings.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "file_manager.h"
#include "host_interface.h"

struct LargeFileData {
  int32_t reserved0;
  // Read and written by the host itself as "Lasterror": it must stay at byte 4.
  int32_t lasterror;
  RBBoolean canWrite;
  RBBoolean littleEndian;
  RBBoolean yield;
  FSIORefNum forkRef;  // 0: no fork
  // The buffer "Read" reads into, kept from one call to the next (see
  // read_buffer.h): null when there is none.
  uint8_t *readBuffer;
  uint32_t readBufferSize;
  RBBoolean readBufferInUse;
};

// The instance data size the class declares.
constexpr uint32_t kLargeFileDataSize = 48;
constexpr int32_t kLasterrorOffset = offsetof(LargeFileData, lasterror);
static_assert(kLasterrorOffset == 4, "the host reads Lasterror at byte 4");
static_assert(sizeof(LargeFileData) <= kLargeFileDataSize, "instance data size");

// The stream class's record, whose data offset the host fills when it
// registers the class. Set by the entry point before it registers the record.
void SetStreamClass(const REALclassDefinition *record);

// The record of a stream instance, found through the host-filled data offset
// of the stream class. Instances of ResStreamQZT carry it at the same place.
LargeFileData *StreamData(REALobject instance);
