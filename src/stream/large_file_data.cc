/*
 * Finds a stream's record by adding the registered class's data offset to the instance address;
 * SetStreamClass must run first.
 */
#include "stream/large_file_data.h"

namespace {

const REALclassDefinition *gStreamClass = nullptr;

}  // namespace

void SetStreamClass(const REALclassDefinition *record) { gStreamClass = record; }

LargeFileData *StreamData(REALobject instance) {
  return reinterpret_cast<LargeFileData *>(reinterpret_cast<char *>(instance) + gStreamClass->dataOffset);
}
