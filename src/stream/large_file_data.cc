#include "stream/large_file_data.h"

#include "plugin/catalogue.h"

LargeFileData *StreamData(REALobject instance) {
  return reinterpret_cast<LargeFileData *>(reinterpret_cast<char *>(instance) +
                                           LargeFileClass.dataOffset);
}
