// Emptying the data fork or the resource fork of a file: the fork stays,
// with length 0, and so do the file and its other fork.

#include "bridge/glue.h"
#include "file_manager.h"
#include "files/members.h"
#include "files/opening.h"

namespace {

// Every failure ends the operation silently, with nothing changed.
void EmptyFork(REALfolderItem file, Fork fork) {
  if (file == nullptr) {
    RaiseFileParameterIsNil();
    return;
  }
  HFSUniStr255 forkName;
  if (GetForkName(fork, &forkName) != noErr) return;
  FSRef ref;
  if (!REALFSRefFromFolderItem(file, &ref, nullptr)) return;
  FSIORefNum forkRef = 0;
  if (FSOpenFork(&ref, forkName.length, forkName.unicode, fsWrPerm, &forkRef) != noErr) return;
  FSSetForkSize(forkRef, fsFromStart, 0);
  FSFlushFork(forkRef);
  FSCloseFork(forkRef);
}

}  // namespace

void DeleteResourceFork(REALfolderItem file) { EmptyFork(file, Fork::kResource); }
void DeleteDataFork(REALfolderItem file) { EmptyFork(file, Fork::kData); }
