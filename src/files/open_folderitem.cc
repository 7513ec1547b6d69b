// Opening and creating streams on a folderitem: shared methods of the stream
// class and extension methods of folderitem alike.

#include "bridge/glue.h"
#include "files/members.h"
#include "files/opening.h"

namespace {

REALobject OpenLargeBinaryStreamMac(REALfolderItem file, RBBoolean write, const HFSUniStr255 &forkName) {
  FSRef item;
  if (!REALFSRefFromFolderItem(file, &item, nullptr)) return nullptr;
  // No second attempt read-only: a stream opened for writing must be writable.
  return OpenStreamOnFile(item, forkName, write ? fsRdWrPerm : fsRdPerm);
}

REALobject CreateLargeBinaryStreamMac(REALfolderItem file, REALstring macType, REALstring macCreator,
                                      const HFSUniStr255 &forkName) {
  FSRef parent;
  HFSUniStr255 leafName;
  if (!REALFSRefFromFolderItem(file, &parent, &leafName)) return nullptr;

  // Replace whatever the item names, of any kind.
  FSRef item;
  if (REALFSRefFromFolderItem(file, &item, nullptr)) {
    FSCatalogInfo info{};
    if (FSGetCatalogInfo(&item, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent) == noErr &&
        info.nodeID == fsRtDirID) {
      // A volume's root has no folder to create it in: a reference that
      // names nothing makes the creation fail.
      parent = FSRef{};
    }
    FSDeleteObject(&item);
  }
  return CreateStreamInFolder(parent, leafName, FinderTypesOf(macType, macCreator), forkName);
}

REALobject OpenOnItem(REALfolderItem file, RBBoolean write, Fork fork) {
  if (file == nullptr) {
    RaiseFileParameterIsNil();
    return nullptr;
  }
  HFSUniStr255 forkName;
  if (GetForkName(fork, &forkName) != noErr) return nullptr;
  return OpenLargeBinaryStreamMac(file, write, forkName);
}

REALobject CreateOnItem(REALfolderItem file, REALstring macType, REALstring macCreator, Fork fork) {
  if (file == nullptr) {
    RaiseFileParameterIsNil();
    return nullptr;
  }
  HFSUniStr255 forkName;
  if (GetForkName(fork, &forkName) != noErr) return nullptr;
  return CreateLargeBinaryStreamMac(file, macType, macCreator, forkName);
}

}  // namespace

REALobject OpenAsLargeBinaryStreamQZT(REALfolderItem file, RBBoolean write) {
  return OpenOnItem(file, write, Fork::kData);
}

REALobject OpenAsResStreamQZT(REALfolderItem file, RBBoolean write) { return OpenOnItem(file, write, Fork::kResource); }

REALobject CreateLargeBinaryStreamQZT(REALfolderItem file, REALstring macType, REALstring macCreator) {
  return CreateOnItem(file, macType, macCreator, Fork::kData);
}

REALobject CreateResStreamQZT(REALfolderItem file, REALstring macType, REALstring macCreator) {
  return CreateOnItem(file, macType, macCreator, Fork::kResource);
}
