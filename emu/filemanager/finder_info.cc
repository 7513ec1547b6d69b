/*
 * Converts Finder info between on-disk and native byte order by reversing each field in place,
 * with one table of field widths for files and one for folders. Reversing twice restores the
 * bytes, so one routine serves both directions, and on a big-endian host it changes nothing.
 */
#include "finder_info.h"

#include <algorithm>
#include <array>

namespace fm {
namespace {

// Field widths in bytes: FileInfo then ExtendedFileInfo, FolderInfo then
// ExtendedFolderInfo.
constexpr std::array<uint8_t, 13> kFileFields = {4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4};
constexpr std::array<uint8_t, 14> kFolderFields = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 4, 2, 2, 4};

template <size_t N>
void SwapFields(uint8_t *bytes, const std::array<uint8_t, N> &widths) {
  for (uint8_t width : widths) {
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) std::reverse(bytes, bytes + width);
    bytes += width;
  }
}

template <size_t N>
constexpr uint32_t TotalWidth(const std::array<uint8_t, N> &widths) {
  uint32_t total = 0;
  for (uint8_t width : widths) total += width;
  return total;
}
// SwapFields trusts the widths: a table adding up to more than 32 would run past the buffer, and a
// smaller one would leave the tail unswapped.
static_assert(TotalWidth(kFileFields) == appledouble::kFinderInfoSize);
static_assert(TotalWidth(kFolderFields) == appledouble::kFinderInfoSize);

}  // namespace

void SwapFinderInfo(uint8_t bytes[appledouble::kFinderInfoSize], bool folder) {
  if (folder) {
    SwapFields(bytes, kFolderFields);
  } else {
    SwapFields(bytes, kFileFields);
  }
}

}  // namespace fm
