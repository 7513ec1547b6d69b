// The File Manager fork-level and catalog calls, their records and result
// codes, as the plugin uses them. Records are laid out as the File Manager
// lays them out, under its 2-byte packing.
#pragma once

#include <stddef.h>

#include "mac_types.h"

typedef int16_t FSIORefNum;
typedef int16_t FSVolumeRefNum;
typedef uint16_t FSAllocationFlags;
typedef uint32_t FSCatalogInfoBitmap;

// Result codes.
enum {
  // The single success value: the opening code compares with it and treats any other result as
  // failure. The test works for 16-bit OSErr results and for the 32-bit OSStatus of FSPathMakeRef
  // alike.
  noErr = 0,
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  mFulErr = -41,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  vLckdErr = -46,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  paramErr = -50,
  rfNumErr = -51,
  permErr = -54,
  wrPermErr = -61,
  dirNFErr = -120,
  notAFileErr = -1302,
  errFSBadFSRef = -1401,
  errFSBadForkName = -1402,
  errFSBadBuffer = -1403,
  errFSBadForkRef = -1404,
  errFSBadInfoBitmap = -1405,
  errFSMissingCatInfo = -1406,
  errFSNotAFolder = -1407,
  errFSForkNotFound = -1409,
  errFSNameTooLong = -1410,
  errFSMissingName = -1411,
  errFSBadPosMode = -1412,
  errFSBadAllocFlags = -1413,
  errFSNoMoreItems = -1417,
  errFSQuotaExceeded = -1425,
  errFSOperationNotSupported = -1426,
  afpAccessDenied = -5000,
};

// Fork access permissions.
enum {
  fsCurPerm = 0,
  fsRdPerm = 1,
  fsWrPerm = 2,
  // Numerically the read and write values together, 1 | 2 = 3. Opening by path picks this or
  // fsRdPerm from its write argument; CreateStreamInFolder asks for this one.
  fsRdWrPerm = 3,
};

// Position modes of transfers, positions and sizes.
enum {
  // The mark is the fork's current position, and the offset is ignored in this mode. Being 0, it
  // is also what a zeroed parameter block asks for.
  fsAtMark = 0,
  fsFromStart = 1,
  // Counted from the logical end, so an offset of -10 in a fork of 100 bytes means position 90.
  fsFromLEOF = 2,
  fsFromMark = 3,
};

// Allocation flags of FSAllocateFork.
enum {
  kFSAllocAllOrNothingMask = 0x0001,
  kFSAllocContiguousMask = 0x0002,
  kFSAllocNoRoundUpMask = 0x0004,
  // The 16-bit complement of the three flags above: they add up to 0x0007, and 0xFFFF - 0x0007 =
  // 0xFFF8. A flags word that meets this mask carries a bit not defined here.
  kFSAllocReservedMask = 0xFFF8,
};

// Catalog information bits.
enum {
  // The values below are separate bits, to be joined with |, and a field of FSCatalogInfo counts
  // only when its bit is set. With none set the record pointer may be null, as
  // CreateStreamInFolder passes it.
  kFSCatInfoNone = 0x00000000,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoCreateDate = 0x00000020,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoAttrMod = 0x00000080,
  kFSCatInfoAccessDate = 0x00000100,
  kFSCatInfoBackupDate = 0x00000200,
  kFSCatInfoPermissions = 0x00000400,
  kFSCatInfoFinderInfo = 0x00000800,
  kFSCatInfoFinderXInfo = 0x00001000,
  kFSCatInfoValence = 0x00002000,
  kFSCatInfoDataSizes = 0x00004000,
  kFSCatInfoRsrcSizes = 0x00008000,
};

// Node flags of FSCatalogInfo.
enum {
  // Tested against nodeFlags, which is filled in only if kFSCatInfoNodeFlags was requested.
  kFSNodeLockedMask = 0x0001,
  kFSNodeIsDirectoryMask = 0x0010,
};

// The node ID of a volume's root folder.
enum { fsRtDirID = 2 };

#pragma pack(push, 2)

// An opaque reference to an existing file or folder.
typedef struct FSRef {
  UInt8 hidden[80];
} FSRef;

// A counted UTF-16 name without a terminator. The length is in 16-bit units, so a character stored
// as a surrogate pair counts as two. There is room for 255 units, 2 + 255 * 2 = 512 bytes in all,
// so a length must be checked before characters are copied in.
typedef struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
} HFSUniStr255;

// Left incomplete, so code can pass a pointer, such as the null that CreateStreamInFolder gives,
// but cannot make or read a record.
typedef struct FSSpec FSSpec;
typedef FSSpec *FSSpecPtr;

// Takes 2 + 4 + 2 = 8 bytes under the 2-byte packing; natural alignment would pad it to 12 and
// shift the fields of FSCatalogInfo that follow the dates.
typedef struct UTCDateTime {
  UInt16 highSeconds;
  UInt32 lowSeconds;
  UInt16 fraction;
} UTCDateTime;

// The 16 bytes of Finder information of a file.
typedef struct FileInfo {
  OSType fileType;
  OSType fileCreator;
  UInt16 finderFlags;
  SInt16 locationV;
  SInt16 locationH;
  UInt16 reservedField;
} FileInfo;

typedef struct FSCatalogInfo {
  UInt16 nodeFlags;
  FSVolumeRefNum volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  UInt8 sharingFlags;
  UInt8 userPrivileges;
  UInt8 reserved1;
  UInt8 reserved2;
  UTCDateTime createDate;
  UTCDateTime contentModDate;
  UTCDateTime attributeModDate;
  UTCDateTime accessDate;
  UTCDateTime backupDate;
  UInt32 permissions[4];
  // Lies at offset 72, after 16 bytes of leading fields, five dates of 8 bytes and 16 bytes of
  // permissions. A FileInfo is copied in here as raw bytes.
  UInt8 finderInfo[16];
  UInt8 extFinderInfo[16];
  UInt64 dataLogicalSize;
  UInt64 dataPhysicalSize;
  UInt64 rsrcLogicalSize;
  UInt64 rsrcPhysicalSize;
  UInt32 valence;
  TextEncoding textEncodingHint;
} FSCatalogInfo;

typedef struct FSForkInfo {
  SInt8 flags;
  SInt8 permissions;
  FSVolumeRefNum volume;
  UInt32 reserved2;
  UInt32 nodeID;
  UInt32 forkID;
  UInt64 currentPosition;
  UInt64 logicalEOF;
  UInt64 physicalEOF;
  UInt64 process;
} FSForkInfo;

typedef struct CatPositionRec {
  SInt32 initialize;
  SInt16 priv[6];
} CatPositionRec;

struct FSForkIOParam;
typedef void (*IOCompletionUPP)(struct FSForkIOParam *paramBlock);

// The parameter block of fork transfers. ioResult is written by the File
// Manager's worker while an asynchronous request is pending.
typedef struct FSForkIOParam {
  void *qLink;
  SInt16 qType;
  SInt16 ioTrap;
  Ptr ioCmdAddr;
  IOCompletionUPP ioCompletion;
  // volatile makes a loop that waits on this field read it afresh on each pass. The block has to
  // stay in place until the final result arrives, since the worker writes into it.
  volatile OSErr ioResult;
  void *reserved1;
  SInt16 reserved2;
  FSIORefNum forkRefNum;
  UInt8 reserved3;
  SInt8 reserved4;
  const FSRef *ref;
  Ptr buffer;
  UInt32 requestCount;
  UInt32 actualCount;
  UInt16 positionMode;
  SInt64 positionOffset;
  FSAllocationFlags allocationFlags;
  UInt64 allocationAmount;
  UniCharCount forkNameLength;
  const UniChar *forkName;
  CatPositionRec forkIterator;
  HFSUniStr255 *outForkName;
} FSForkIOParam;

#pragma pack(pop)

MAC_EXPORT OSErr FSGetDataForkName(HFSUniStr255 *dataForkName);
MAC_EXPORT OSErr FSGetResourceForkName(HFSUniStr255 *resourceForkName);
// On success the caller owns *forkRefNum and must hand it to FSCloseFork unless a stream has taken
// it over.
MAC_EXPORT OSErr FSOpenFork(const FSRef *ref, UniCharCount forkNameLength, const UniChar *forkName, SInt8 permissions,
                            FSIORefNum *forkRefNum);
MAC_EXPORT OSErr FSCloseFork(FSIORefNum forkRefNum);
MAC_EXPORT OSErr FSFlushFork(FSIORefNum forkRefNum);
MAC_EXPORT OSErr FSGetForkCBInfo(FSIORefNum desiredRefNum, FSVolumeRefNum volume, SInt16 *iterator,
                                 FSIORefNum *actualRefNum, FSForkInfo *forkInfo, FSRef *ref, HFSUniStr255 *outForkName);
MAC_EXPORT OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64 *forkSize);
MAC_EXPORT OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
MAC_EXPORT OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64 *position);
MAC_EXPORT OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
MAC_EXPORT OSErr FSAllocateFork(FSIORefNum forkRefNum, FSAllocationFlags flags, UInt16 positionMode,
                                SInt64 positionOffset, UInt64 requestCount, UInt64 *actualCount);
MAC_EXPORT OSErr PBReadForkSync(FSForkIOParam *paramBlock);
MAC_EXPORT OSErr PBWriteForkSync(FSForkIOParam *paramBlock);
// Asynchronous transfers report through paramBlock->ioResult only: positive
// while pending, then the result code.
MAC_EXPORT void PBReadForkAsync(FSForkIOParam *paramBlock);
MAC_EXPORT void PBWriteForkAsync(FSForkIOParam *paramBlock);
MAC_EXPORT OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                                  HFSUniStr255 *outName, FSSpecPtr fsSpec, FSRef *parentRef);
MAC_EXPORT OSErr FSCreateFileUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                                     FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                                     FSSpecPtr newSpec);
MAC_EXPORT OSErr FSDeleteObject(const FSRef *ref);
// Succeeds only for an item that exists. A file still to be created is therefore named by its
// parent's FSRef and a leaf name.
MAC_EXPORT OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory);
// The item of that name in the folder parentRef names; the hint is not used.
MAC_EXPORT OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                                    TextEncoding textEncodingHint, FSRef *newRef);
