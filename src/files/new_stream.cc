#include "files/new_stream.h"

#include "bridge/glue.h"
#include "stream/large_file_data.h"

REALobject NewStreamOnFork(FSIORefNum forkRef) {
  // The host runs the constructor inside this call; every opening function,
  // for either fork, makes an instance of the stream class itself.
  REALobject stream = REALnewInstance("LargeBinaryStreamQZT");
  if (stream == nullptr) return nullptr;
  LargeFileData *data = StreamData(stream);
  data->forkRef = forkRef;
  FSForkInfo info{};
  if (FSGetForkCBInfo(forkRef, 0, nullptr, nullptr, &info, nullptr, nullptr) == noErr) {
    data->canWrite = (info.permissions & fsWrPerm) != 0;
  }
  return stream;
}
