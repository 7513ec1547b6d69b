// Every plugin function that the class records name, with the arguments the
// host passes as the member's declaration gives them.
#pragma once

#include <stdint.h>

#include "host_interface.h"

// LargeBinaryStreamQZT: lifecycle and properties.
void LargeFileConstructor(REALobject instance);
void LargeFileDestructor(REALobject instance);
int64_t iLFGetEOF(REALobject instance, int32_t param);
void iLFSetEOF(REALobject instance, int32_t param, int64_t length);
int64_t iLFGetPos(REALobject instance, int32_t param);
void iLFSetPos(REALobject instance, int32_t param, int64_t position);
RBBoolean GetCanWrite(REALobject instance, int32_t param);
RBBoolean GetLittleEndian(REALobject instance, int32_t param);
void SetLittleEndian(REALobject instance, int32_t param, RBBoolean value);
RBBoolean LFAtEOF(REALobject instance, int32_t param);
RBBoolean GetYield(REALobject instance, int32_t param);
void SetYield(REALobject instance, int32_t param, RBBoolean value);

// LargeBinaryStreamQZT: instance methods.
RBBoolean QueryDiskGeometry(REALobject instance, int64_t *cylinders, int32_t *mediaType,
                            int32_t *tracksPerCylinder, int32_t *sectorsPerTrack,
                            int32_t *bytesPerSector);
RBBoolean LockFileExclusive(REALobject instance);
RBBoolean UnlockFileExclusive(REALobject instance);
int64_t iLFAllocate(REALobject instance, int64_t count, int32_t flags);
void LFFlush(REALobject instance);
void LFClose(REALobject instance);
REALmemoryBlock LFReadBlock(REALobject instance, int32_t count);
void LFWriteBlock(REALobject instance, REALmemoryBlock data, int32_t count);
REALstring LFReadString(REALobject instance, int32_t count);
void LFWriteString(REALobject instance, REALstring data);
int32_t LFReadByte(REALobject instance);
void LFWriteByte(REALobject instance, int32_t data);
int32_t LFReadLong(REALobject instance);
void LFWriteLong(REALobject instance, int32_t data);
int32_t LFReadShort(REALobject instance);
void LFWriteShort(REALobject instance, int32_t data);

// Opening and creating on a folderitem: shared methods of the stream class
// and extension methods of folderitem alike.
REALobject OpenAsLargeBinaryStreamQZT(REALfolderItem file, RBBoolean write);
REALobject CreateLargeBinaryStreamQZT(REALfolderItem file, REALstring macType, REALstring macCreator);
REALobject OpenAsResStreamQZT(REALfolderItem file, RBBoolean write);
REALobject CreateResStreamQZT(REALfolderItem file, REALstring macType, REALstring macCreator);

// Opening and creating by path: shared methods of the stream class.
REALobject OpenAsLargeBinaryStreamQZT_path(REALstring path, RBBoolean write, int32_t winShareMode);
REALobject CreateLargeBinaryStreamQZT_path(REALstring path, REALstring macType, REALstring macCreator);
REALobject OpenAsResStreamQZT_path(REALstring path, RBBoolean write);
REALobject CreateResStreamQZT_path(REALstring path, REALstring macType, REALstring macCreator);

// Fork emptying, fork sizes and the folderitem queries.
void DeleteResourceFork(REALfolderItem file);
void DeleteDataFork(REALfolderItem file);
RBBoolean IsCompressedFile(REALfolderItem file);
RBBoolean IsEncryptedFile(REALfolderItem file);
int64_t iCompressedFileLength(REALfolderItem file);
int64_t iPhyFileDataLength(REALfolderItem file);
int64_t iLogFileDataLength(REALfolderItem file);
int64_t iPhyFileResLength(REALfolderItem file);
int64_t iLogFileResLength(REALfolderItem file);
int64_t iPhyFileTotalLength(REALfolderItem file);
int64_t iLogFileTotalLength(REALfolderItem file);
