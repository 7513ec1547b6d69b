// The folderitem methods that report the sizes of a file's forks, all from
// one catalog request, and the compression and encryption queries.

#include "bridge/exceptions.h"
#include "bridge/glue.h"
#include "file_manager.h"
#include "files/members.h"

namespace {

void RaiseFolderitemIsNil() { RaiseException("NilObjectException", "folderitem is nil", 0); }

// All four sizes, 0 for any that cannot be had.
void FileSize(REALfolderItem item, int64_t *dataPhysical, int64_t *rsrcPhysical, int64_t *dataLogical,
              int64_t *rsrcLogical) {
  *dataPhysical = *rsrcPhysical = *dataLogical = *rsrcLogical = 0;
  if (item == nullptr) {
    RaiseFolderitemIsNil();
    return;
  }
  FSRef ref;
  if (!REALFSRefFromFolderItem(item, &ref, nullptr)) return;
  FSCatalogInfo info{};
  if (FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoDataSizes | kFSCatInfoRsrcSizes, &info, nullptr, nullptr,
                       nullptr) != noErr) {
    return;
  }
  *dataPhysical = static_cast<int64_t>(info.dataPhysicalSize);
  *rsrcPhysical = static_cast<int64_t>(info.rsrcPhysicalSize);
  *dataLogical = static_cast<int64_t>(info.dataLogicalSize);
  *rsrcLogical = static_cast<int64_t>(info.rsrcLogicalSize);
}

struct ForkSizes {
  int64_t dataPhysical, rsrcPhysical, dataLogical, rsrcLogical;
};

ForkSizes SizesOf(REALfolderItem item) {
  ForkSizes sizes;
  FileSize(item, &sizes.dataPhysical, &sizes.rsrcPhysical, &sizes.dataLogical, &sizes.rsrcLogical);
  return sizes;
}

// Both sizes come from the same request; the sum wraps as 64-bit numbers do.
int64_t Sum(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }

}  // namespace

int64_t iPhyFileDataLength(REALfolderItem file) { return SizesOf(file).dataPhysical; }
int64_t iLogFileDataLength(REALfolderItem file) { return SizesOf(file).dataLogical; }
int64_t iPhyFileResLength(REALfolderItem file) { return SizesOf(file).rsrcPhysical; }
int64_t iLogFileResLength(REALfolderItem file) { return SizesOf(file).rsrcLogical; }

int64_t iPhyFileTotalLength(REALfolderItem file) {
  ForkSizes sizes = SizesOf(file);
  return Sum(sizes.rsrcPhysical, sizes.dataPhysical);
}

int64_t iLogFileTotalLength(REALfolderItem file) {
  ForkSizes sizes = SizesOf(file);
  return Sum(sizes.rsrcLogical, sizes.dataLogical);
}

int64_t iCompressedFileLength(REALfolderItem file) {
  // Nothing is compressed here: the stored length is the logical one.
  if (file == nullptr) {
    RaiseFolderitemIsNil();
    return 0;
  }
  return iLogFileTotalLength(file);
}

RBBoolean IsCompressedFile(REALfolderItem) { return false; }
RBBoolean IsEncryptedFile(REALfolderItem) { return false; }
