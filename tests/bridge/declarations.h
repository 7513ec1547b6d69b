// The declarations the plugin registers, as the host must see them, in the
// order of their tables.
#pragma once

#include <array>
#include <string_view>

// The bundle test looks for these texts byte for byte, so the mixed spellings ("int64" and
// "Int64", "integer" and "Integer") and the uneven spacing after commas must match the plugin's
// own. Adjacent literals join into one entry: the first three lines form the single
// QueryDiskGeometry declaration. The written size must follow the list, as too few entries would
// leave empty ones at the end.
inline constexpr std::array<std::string_view, 16> kStreamMethodDeclarations = {
    "QueryDiskGeometry(byref Cylinders as Int64, byref MediaType as integer, byref TracksPerCylinder as "
    "integer, byref SectorsPerTrack as integer, byref BytesPerSector as integer) as boolean",
    "LockFileExclusive as boolean",
    "UnlockFileExclusive as boolean",
    "Allocate(count as int64, flags as integer) as int64",
    "Flush",
    "Close",
    "ReadBlock(count as integer) as memoryblock",
    "WriteBlock(data as memoryblock,count as integer)",
    "Read(count as integer) as string",
    "Write(data as string)",
    "ReadByte as Integer",
    "WriteByte(data as Integer)",
    "ReadLong as Integer",
    "WriteLong(data as Integer)",
    "ReadShort as Integer",
    "WriteShort(data as Integer)",
};

// Open, Create, OpenAsResStream and CreateResStream each appear twice, first taking a folderitem
// and then a path, so a name alone does not identify an entry. Only the path form of Open has a
// third parameter, with a default of 0.
inline constexpr std::array<std::string_view, 10> kStreamSharedMethodDeclarations = {
    "Open(file as folderitem, write as Boolean) as LargeBinaryStreamQZT",
    "Create(file as folderitem, MacType as string, MacCreator as string) as LargeBinaryStreamQZT",
    "OpenAsResStream(file as folderitem, write as Boolean) as ResStreamQZT",
    "CreateResStream(file as folderitem, MacType as string, MacCreator as string) as ResStreamQZT",
    "DeleteResourceFork(file as folderitem)",
    "DeleteDataFork(file as folderitem)",
    "Open(path as string, write as Boolean, WinShareMode as integer = 0) as LargeBinaryStreamQZT",
    "Create(path as string, MacType as string, MacCreator as string) as LargeBinaryStreamQZT",
    "OpenAsResStream(path as string, write as Boolean) as ResStreamQZT",
    "CreateResStream(path as string, MacType as string, MacCreator as string) as ResStreamQZT",
};

// Each name here carries the QZT suffix, unlike those of the two stream tables. The size of this
// table is also the number of extension methods the bundle test expects the host to list for
// "folderitem" after loading, so an entry must match a method that is really registered.
inline constexpr std::array<std::string_view, 15> kFolderItemMethodDeclarations = {
    "OpenAsLargeBinaryStreamQZT(write as Boolean) as LargeBinaryStreamQZT",
    "CreateLargeBinaryStreamQZT(MacType as string, MacCreator as string) as LargeBinaryStreamQZT",
    "IsCompressedFileQZT as boolean",
    "IsEncryptedFileQZT as boolean",
    "OpenAsResStreamQZT(write as Boolean) as ResStreamQZT",
    "CreateResStreamQZT(MacType as string, MacCreator as string) as ResStreamQZT",
    "DeleteResourceForkQZT",
    "DeleteDataForkQZT",
    "CompressedFileLengthQZT as Int64",
    "PhysicalFileDataLengthQZT as Int64",
    "LogicalFileDataLengthQZT as Int64",
    "PhysicalFileResLengthQZT as Int64",
    "LogicalFileResLengthQZT as Int64",
    "PhysicalFileTotalLengthQZT as Int64",
    "LogicalFileTotalLengthQZT as Int64",
};
