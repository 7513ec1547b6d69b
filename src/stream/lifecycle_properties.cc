// Construction, destruction, the properties of a stream and the methods that
// move no data. lasterror holds the File Manager's result of the last
// operation on the fork, or -1 when the operation stopped before reaching the
// File Manager; operations that always reach it store its result directly.

#include "file_manager.h"
#include "stream/large_file_data.h"
#include "stream/members.h"
#include "stream/read_buffer.h"

void LargeFileConstructor(REALobject instance) {
  // Every field gets a defined value: a fresh stream has no fork and has
  // reported nothing yet.
  LargeFileData *data = StreamData(instance);
  data->lasterror = 0;
  data->canWrite = false;
  data->littleEndian = false;
  data->yield = false;
  data->forkRef = 0;
  data->readBuffer = nullptr;
  data->readBufferSize = 0;
  data->readBufferInUse = false;
}

void LargeFileDestructor(REALobject instance) { LFClose(instance); }

void LFClose(REALobject instance) {
  LargeFileData *data = StreamData(instance);
  data->lasterror = data->forkRef != 0 ? FSCloseFork(data->forkRef) : OSErr{noErr};
  // A fork whose closing failed is forgotten all the same.
  data->forkRef = 0;
  ReleaseReadBuffer(data);
}

void LFFlush(REALobject instance) {
  LargeFileData *data = StreamData(instance);
  data->lasterror = -1;
  if (data->forkRef == 0) return;
  data->lasterror = FSFlushFork(data->forkRef);
}

// "Length", "Position", "EOF" and "Allocate" ask the File Manager even without
// a fork, and report what it answers for reference 0.

namespace {

// A 64-bit value the File Manager reports for the fork; 0 when it refuses.
int64_t ForkValue(REALobject instance, OSErr (*query)(FSIORefNum, SInt64 *)) {
  LargeFileData *data = StreamData(instance);
  SInt64 value = 0;
  data->lasterror = query(data->forkRef, &value);
  return data->lasterror == noErr ? value : 0;
}

}  // namespace

int64_t iLFGetEOF(REALobject instance, int32_t) { return ForkValue(instance, FSGetForkSize); }

void iLFSetEOF(REALobject instance, int32_t, int64_t length) {
  // Every length goes to the File Manager, negative ones too: the class exists
  // for forks beyond 2 GiB.
  LargeFileData *data = StreamData(instance);
  data->lasterror = FSSetForkSize(data->forkRef, fsFromStart, length);
}

int64_t iLFGetPos(REALobject instance, int32_t) { return ForkValue(instance, FSGetForkPosition); }

void iLFSetPos(REALobject instance, int32_t, int64_t position) {
  LargeFileData *data = StreamData(instance);
  data->lasterror = FSSetForkPosition(data->forkRef, fsFromStart, position);
}

RBBoolean LFAtEOF(REALobject instance, int32_t) {
  LargeFileData *data = StreamData(instance);
  FSForkInfo info{};
  data->lasterror = FSGetForkCBInfo(data->forkRef, 0, nullptr, nullptr, &info, nullptr, nullptr);
  if (data->lasterror != noErr) return true;
  return info.currentPosition >= info.logicalEOF;
}

int64_t iLFAllocate(REALobject instance, int64_t count, int32_t flags) {
  LargeFileData *data = StreamData(instance);
  UInt64 actual = 0;
  data->lasterror = FSAllocateFork(data->forkRef, static_cast<FSAllocationFlags>(flags & 7), fsAtMark, 0,
                                   static_cast<UInt64>(count), &actual);
  return data->lasterror == noErr ? static_cast<int64_t>(actual) : 0;
}

// The three methods that have no effect on this platform.

RBBoolean LockFileExclusive(REALobject instance) {
  StreamData(instance)->lasterror = -1;
  return false;
}

RBBoolean UnlockFileExclusive(REALobject instance) {
  StreamData(instance)->lasterror = -1;
  return false;
}

RBBoolean QueryDiskGeometry(REALobject instance, int64_t *cylinders, int32_t *mediaType, int32_t *tracksPerCylinder,
                            int32_t *sectorsPerTrack, int32_t *bytesPerSector) {
  *cylinders = 0;
  *mediaType = 0;
  *tracksPerCylinder = 0;
  *sectorsPerTrack = 0;
  *bytesPerSector = 0;
  StreamData(instance)->lasterror = -1;
  return false;
}

// Settings: read and written without touching lasterror.

RBBoolean GetCanWrite(REALobject instance, int32_t) { return StreamData(instance)->canWrite; }

RBBoolean GetLittleEndian(REALobject instance, int32_t) { return StreamData(instance)->littleEndian; }

void SetLittleEndian(REALobject instance, int32_t, RBBoolean value) { StreamData(instance)->littleEndian = value; }

RBBoolean GetYield(REALobject instance, int32_t) { return StreamData(instance)->yield; }

void SetYield(REALobject instance, int32_t, RBBoolean value) { StreamData(instance)->yield = value; }
