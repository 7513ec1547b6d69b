/*
 * Turns a file reference, or a folder and a leaf name, into a stream on one fork. Creation makes
 * the file first and then passes its new reference through the same opening step that serves
 * existing files, so both end in NewStreamOnFork. The fork reference belongs to this code until a
 * stream takes it. A failed open or create comes back as nil; a separate function raises the
 * exception for a nil file parameter.
 */
#include "files/opening.h"

#include "c_string.h"

#include "bridge/exceptions.h"
#include "files/new_stream.h"
#include "text/ostype.h"
#include "text/string_data.h"

OSErr GetForkName(Fork fork, HFSUniStr255 *name) {
  return fork == Fork::kData ? FSGetDataForkName(name) : FSGetResourceForkName(name);
}

void RaiseFileParameterIsNil() { RaiseException("NilObjectException", "file parameter is nil", 0); }

REALobject OpenStreamOnFile(const FSRef &file, const HFSUniStr255 &forkName, SInt8 permission, bool *opened) {
  FSIORefNum forkRef = 0;
  OSErr result = FSOpenFork(&file, forkName.length, forkName.unicode, permission, &forkRef);
  // Set before a stream is tried, so it reports on the fork alone.
  if (opened != nullptr) *opened = result == noErr;
  if (result != noErr) return nullptr;
  REALobject stream = NewStreamOnFork(forkRef);
  if (stream == nullptr) FSCloseFork(forkRef);
  return stream;
}

namespace {

// A type or creator string counts as given when it holds some text.
bool HoldsText(REALstring string) {
  // Keeps a nil string from reaching rbData.
  if (string == nullptr) return false;
  rbData holder(string);
  return holder.length > 0;
}

}  // namespace

FinderTypes FinderTypesOf(REALstring macType, REALstring macCreator) {
  FinderTypes types;
  if (HoldsText(macType)) {
    types.given = true;
    types.fileType = REALstringToOSType(macType);
  }
  if (HoldsText(macCreator)) {
    // One string is enough: with a type and no creator, fileCreator stays 0 and is written as 0.
    types.given = true;
    types.fileCreator = REALstringToOSType(macCreator);
  }
  return types;
}

REALobject CreateStreamInFolder(const FSRef &parent, const HFSUniStr255 &leafName, const FinderTypes &types,
                                const HFSUniStr255 &forkName) {
  // The codes reach the file through its Finder info; without them the file
  // is created with no catalog information at all.
  FSCatalogInfo info{};
  FSCatalogInfoBitmap whichInfo = kFSCatInfoNone;
  if (types.given) {
    FileInfo fileInfo{};
    fileInfo.fileType = types.fileType;
    fileInfo.fileCreator = types.fileCreator;
    // FileInfo is 16 bytes, exactly the size of finderInfo; its flags and location stay zero.
    memcpy(info.finderInfo, &fileInfo, sizeof fileInfo);
    whichInfo = kFSCatInfoFinderInfo;
  }
  FSRef newFile;
  if (FSCreateFileUnicode(&parent, leafName.length, leafName.unicode, whichInfo, types.given ? &info : nullptr,
                          &newFile, nullptr) != noErr) {
    return nullptr;
  }
  bool opened = false;
  REALobject stream = OpenStreamOnFile(newFile, forkName, fsRdWrPerm, &opened);
  // OpenStreamOnFile has closed the fork by now, so no open fork stands in the way of the
  // deletion.
  if (stream == nullptr && opened) FSDeleteObject(&newFile);
  return stream;
}
