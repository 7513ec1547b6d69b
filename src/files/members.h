// The opening, creating and fork functions that the class records name, with
// the arguments the host passes as each member's declaration gives them.
#pragma once

#include <stdint.h>

#include "host_interface.h"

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
