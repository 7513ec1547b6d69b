// The stream class's plugin functions that the class records name, with the
// arguments the host passes as each member's declaration gives them.
#pragma once

#include <stdint.h>

#include "host_interface.h"

// LargeBinaryStreamQZT: lifecycle and properties.
void LargeFileConstructor(REALobject instance);
// Runs LFClose, so a stream left open still gives up its fork.
void LargeFileDestructor(REALobject instance);
int64_t iLFGetEOF(REALobject instance, int32_t param);
void iLFSetEOF(REALobject instance, int32_t param, int64_t length);
int64_t iLFGetPos(REALobject instance, int32_t param);
void iLFSetPos(REALobject instance, int32_t param, int64_t position);
RBBoolean GetCanWrite(REALobject instance, int32_t param);
RBBoolean GetLittleEndian(REALobject instance, int32_t param);
void SetLittleEndian(REALobject instance, int32_t param, RBBoolean value);
// Also true when the File Manager query fails, so a read-until-end loop stops.
RBBoolean LFAtEOF(REALobject instance, int32_t param);
RBBoolean GetYield(REALobject instance, int32_t param);
void SetYield(REALobject instance, int32_t param, RBBoolean value);

// LargeBinaryStreamQZT: instance methods.
RBBoolean QueryDiskGeometry(REALobject instance, int64_t *cylinders, int32_t *mediaType, int32_t *tracksPerCylinder,
                            int32_t *sectorsPerTrack, int32_t *bytesPerSector);
RBBoolean LockFileExclusive(REALobject instance);
RBBoolean UnlockFileExclusive(REALobject instance);
// Only the low three bits of flags count, so 9 acts as 1.
int64_t iLFAllocate(REALobject instance, int64_t count, int32_t flags);
void LFFlush(REALobject instance);
// A second call closes nothing and resets lasterror to 0.
void LFClose(REALobject instance);
REALmemoryBlock LFReadBlock(REALobject instance, int32_t count);
// A count above the block's known size writes nothing and leaves lasterror at -1.
void LFWriteBlock(REALobject instance, REALmemoryBlock data, int32_t count);
REALstring LFReadString(REALobject instance, int32_t count);
void LFWriteString(REALobject instance, REALstring data);
// Gives 0 to 255, and 0 too when no byte could be read.
int32_t LFReadByte(REALobject instance);
void LFWriteByte(REALobject instance, int32_t data);
int32_t LFReadLong(REALobject instance);
void LFWriteLong(REALobject instance, int32_t data);
// Sign-extended: bytes FF FE give -2, or -257 with littleEndian set.
int32_t LFReadShort(REALobject instance);
// Keeps the low 16 bits, so 65537 is written as 1.
void LFWriteShort(REALobject instance, int32_t data);
