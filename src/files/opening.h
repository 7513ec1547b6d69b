// What the opening and creating functions share, by folderitem and by path,
// and the fork emptying operations.
#pragma once

#include "file_manager.h"
#include "host_interface.h"

enum class Fork { kData, kResource };

// The name of the fork, as FSOpenFork takes it.
OSErr GetForkName(Fork fork, HFSUniStr255 *name);

// The exception of a nil folderitem given to open, create or empty.
void RaiseFileParameterIsNil();

// Opens a fork of an existing file and gives it to a new stream. nil when
// either step fails, with the fork closed again; *opened (when given) says
// whether the fork could be opened at all.
REALobject OpenStreamOnFile(const FSRef &file, const HFSUniStr255 &forkName, SInt8 permission, bool *opened = nullptr);

// The type and creator codes of a file about to be created.
struct FinderTypes {
  bool given = false;  // false: neither string holds any text
  OSType fileType = 0;
  OSType fileCreator = 0;
};
FinderTypes FinderTypesOf(REALstring macType, REALstring macCreator);

// Creates an empty file in the folder and opens a stream on its fork for
// reading and writing. nil when any step fails: the new file stays on disk
// when its fork cannot be opened, and is removed again when no stream can be
// made for it.
REALobject CreateStreamInFolder(const FSRef &parent, const HFSUniStr255 &leafName, const FinderTypes &types,
                                const HFSUniStr255 &forkName);
