// The records and tables the host reads to learn the plugin's classes. Every
// declaration is parsed by the host, so each letter, blank and capital counts.
#include "plugin/catalogue.h"

#include "files/members.h"
#include "stream/large_file_data.h"
#include "stream/members.h"

namespace {

// The tables below use the entry layouts of interface versions 10 to 12. Version 9 has shorter
// entries, so it cannot read these arrays as they stand.
constexpr uint32_t kRecordVersion = 12;
constexpr uint32_t kClassFlags = 4;
constexpr uint32_t kMethodFlags = 4;
constexpr uint32_t kPropertyFlags = 6;

// The number of entries of a table, for the record's count words.
template <typename Entry, uint32_t N>
constexpr uint32_t Count(const Entry (&)[N]) {
  // N comes from the array's type, so a new row is counted without further edits. A plain pointer
  // does not match the parameter and fails to compile instead of giving a wrong count.
  return N;
}

template <typename Function>
REALproc Proc(Function *function) {
  // The cast drops the signature, so the compiler cannot check a function against its declaration
  // text. Change both together: for Open by path, string, Boolean and integer stand for
  // REALstring, RBBoolean and int32_t.
  return reinterpret_cast<REALproc>(function);
}

// Fields not set here stay null or zero, the group among them. param is a byte offset for the
// standard accessors; properties with their own functions leave it at 0. Only the pointers to name
// and type are kept, so the texts must outlive the table, as literals do.
REALproperty Property(const char *name, const char *type, REALproc getter, REALproc setter, int32_t param = 0) {
  REALproperty entry{};
  entry.name = name;
  entry.type = type;
  entry.flags = kPropertyFlags;
  entry.getter = getter;
  entry.setter = setter;
  entry.param = param;
  return entry;
}

// Runs while the static tables are initialised, so entries are complete only once the module's
// initialisers have run.
REALmethodDefinition Method(REALproc function, const char *declaration) {
  REALmethodDefinition entry{};
  entry.function = function;
  entry.declaration = declaration;
  entry.flags = kMethodFlags;
  return entry;
}

// A null setter, as for CanWrite and EOF, gives the host nothing to assign through. Lasterror
// names no functions of the plugin, so kLasterrorOffset has to follow the layout of the instance
// data.
REALproperty LargeFileProperties[] = {
    Property("Length", "Int64", Proc(iLFGetEOF), Proc(iLFSetEOF)),
    Property("Position", "Int64", Proc(iLFGetPos), Proc(iLFSetPos)),
    Property("CanWrite", "Boolean", Proc(GetCanWrite), nullptr),
    Property("LittleEndian", "Boolean", Proc(GetLittleEndian), Proc(SetLittleEndian)),
    Property("EOF", "Boolean", Proc(LFAtEOF), nullptr),
    Property("Yield", "Boolean", Proc(GetYield), Proc(SetYield)),
    // The host's own accessors read and write lasterror in the instance data.
    Property("Lasterror", "Integer", REALstandardGetter, REALstandardSetter, kLasterrorOffset),
};

// Allocate counts in Int64, while the read and write calls count in integer, so a large transfer
// has to be split over several calls.
REALmethodDefinition LargeFileMethods[] = {
    Method(Proc(QueryDiskGeometry),
           "QueryDiskGeometry(byref Cylinders as Int64, byref MediaType as integer, byref "
           "TracksPerCylinder as integer, byref SectorsPerTrack as integer, byref BytesPerSector as "
           "integer) as boolean"),
    Method(Proc(LockFileExclusive), "LockFileExclusive as boolean"),
    Method(Proc(UnlockFileExclusive), "UnlockFileExclusive as boolean"),
    Method(Proc(iLFAllocate), "Allocate(count as int64, flags as integer) as int64"),
    Method(Proc(LFFlush), "Flush"),
    Method(Proc(LFClose), "Close"),
    Method(Proc(LFReadBlock), "ReadBlock(count as integer) as memoryblock"),
    Method(Proc(LFWriteBlock), "WriteBlock(data as memoryblock,count as integer)"),
    Method(Proc(LFReadString), "Read(count as integer) as string"),
    Method(Proc(LFWriteString), "Write(data as string)"),
    Method(Proc(LFReadByte), "ReadByte as Integer"),
    Method(Proc(LFWriteByte), "WriteByte(data as Integer)"),
    Method(Proc(LFReadLong), "ReadLong as Integer"),
    Method(Proc(LFWriteLong), "WriteLong(data as Integer)"),
    Method(Proc(LFReadShort), "ReadShort as Integer"),
    Method(Proc(LFWriteShort), "WriteShort(data as Integer)"),
};

// Open, Create, OpenAsResStream and CreateResStream each appear twice; the type of the first
// parameter, folderitem or string, tells the pair apart. WinShareMode has a default, so Open(path,
// write) still reaches the three-argument function, with 0 as the last one.
REALmethodDefinition LargeFileSharedMethods[] = {
    Method(Proc(OpenAsLargeBinaryStreamQZT), "Open(file as folderitem, write as Boolean) as LargeBinaryStreamQZT"),
    Method(Proc(CreateLargeBinaryStreamQZT),
           "Create(file as folderitem, MacType as string, MacCreator as string) as LargeBinaryStreamQZT"),
    Method(Proc(OpenAsResStreamQZT), "OpenAsResStream(file as folderitem, write as Boolean) as ResStreamQZT"),
    Method(Proc(CreateResStreamQZT),
           "CreateResStream(file as folderitem, MacType as string, MacCreator as string) as ResStreamQZT"),
    Method(Proc(DeleteResourceFork), "DeleteResourceFork(file as folderitem)"),
    Method(Proc(DeleteDataFork), "DeleteDataFork(file as folderitem)"),
    Method(Proc(OpenAsLargeBinaryStreamQZT_path),
           "Open(path as string, write as Boolean, WinShareMode as integer = 0) as LargeBinaryStreamQZT"),
    Method(Proc(CreateLargeBinaryStreamQZT_path),
           "Create(path as string, MacType as string, MacCreator as string) as LargeBinaryStreamQZT"),
    Method(Proc(OpenAsResStreamQZT_path), "OpenAsResStream(path as string, write as Boolean) as ResStreamQZT"),
    Method(Proc(CreateResStreamQZT_path),
           "CreateResStream(path as string, MacType as string, MacCreator as string) as ResStreamQZT"),
};

// Open, create and delete use the same functions as the shared table. There the file is a declared
// parameter; here it is the folderitem the method is called on, so the text leaves it out. A
// change to such a function's parameters must be carried into both tables.
REALmethodDefinition folderitemMethods[] = {
    Method(Proc(OpenAsLargeBinaryStreamQZT), "OpenAsLargeBinaryStreamQZT(write as Boolean) as LargeBinaryStreamQZT"),
    Method(Proc(CreateLargeBinaryStreamQZT),
           "CreateLargeBinaryStreamQZT(MacType as string, MacCreator as string) as LargeBinaryStreamQZT"),
    Method(Proc(IsCompressedFile), "IsCompressedFileQZT as boolean"),
    Method(Proc(IsEncryptedFile), "IsEncryptedFileQZT as boolean"),
    Method(Proc(OpenAsResStreamQZT), "OpenAsResStreamQZT(write as Boolean) as ResStreamQZT"),
    Method(Proc(CreateResStreamQZT), "CreateResStreamQZT(MacType as string, MacCreator as string) as ResStreamQZT"),
    Method(Proc(DeleteResourceFork), "DeleteResourceForkQZT"),
    Method(Proc(DeleteDataFork), "DeleteDataForkQZT"),
    Method(Proc(iCompressedFileLength), "CompressedFileLengthQZT as Int64"),
    Method(Proc(iPhyFileDataLength), "PhysicalFileDataLengthQZT as Int64"),
    Method(Proc(iLogFileDataLength), "LogicalFileDataLengthQZT as Int64"),
    Method(Proc(iPhyFileResLength), "PhysicalFileResLengthQZT as Int64"),
    Method(Proc(iLogFileResLength), "LogicalFileResLengthQZT as Int64"),
    Method(Proc(iPhyFileTotalLength), "PhysicalFileTotalLengthQZT as Int64"),
    Method(Proc(iLogFileTotalLength), "LogicalFileTotalLengthQZT as Int64"),
};

}  // namespace

// Words 0 to 28: version, name, superclass, data size, host-filled data
// offset, constructor, destructor, properties, methods, events, words 13 to
// 17, constants, flags, shared properties, shared methods, words 25 to 28.
// Laid out by hand, a group of words to a line.
// clang-format off
REALclassDefinition LargeFileClass = {
    kRecordVersion, "LargeBinaryStreamQZT", nullptr, kLargeFileDataSize, 0,
    LargeFileConstructor, LargeFileDestructor,
    LargeFileProperties, Count(LargeFileProperties),
    LargeFileMethods, Count(LargeFileMethods),
    nullptr, 0,
    0, 0, 0, 0, 0,
    nullptr, 0,
    kClassFlags,
    nullptr, 0,
    LargeFileSharedMethods, Count(LargeFileSharedMethods),
    0, 0, 0, 0,
};

// Adds no data, constructor or members, so what it can do comes from its superclass. That link is
// plain text and must match the name in LargeFileClass exactly.
REALclassDefinition ResStreamClass = {
    kRecordVersion, "ResStreamQZT", "LargeBinaryStreamQZT", 0, 0,
    nullptr, nullptr,
    nullptr, 0,
    nullptr, 0,
    nullptr, 0,
    0, 0, 0, 0, 0,
    nullptr, 0,
    kClassFlags,
    nullptr, 0,
    nullptr, 0,
    0, 0, 0, 0,
};

// Adds methods to a class the host already has, so there is no superclass, data or constructor to
// give. They stand in the instance table because each works on one folderitem. Values are matched
// to fields by position alone, so a word added or dropped moves those after it.
REALclassDefinition folderitemClass = {
    kRecordVersion, "folderitem", nullptr, 0, 0,
    nullptr, nullptr,
    nullptr, 0,
    folderitemMethods, Count(folderitemMethods),
    nullptr, 0,
    0, 0, 0, 0, 0,
    nullptr, 0,
    kClassFlags,
    nullptr, 0,
    nullptr, 0,
    0, 0, 0, 0,
};
// clang-format on
