// The catalog calls: references from paths, catalog information, creation
// and deletion.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "errors.h"
#include "faults.h"
#include "finder_info.h"
#include "names.h"
#include "open_forks.h"
#include "sidecar.h"
#include "unicode.h"

using fm::Call;
using fm::InjectedFault;
using fm::Object;
namespace appledouble = fm::appledouble;

namespace {

// The bits FSGetCatalogInfo may be asked for and FSCreateFileUnicode may be
// given, as the File Manager defines them.
constexpr FSCatalogInfoBitmap kGettableInfo = 0x0003FFFF;
constexpr FSCatalogInfoBitmap kSettableInfo = 0x00001FE3;
// Asking for any of these makes FillCatalogInfo open the sidecar; other queries do without that
// file access.
constexpr FSCatalogInfoBitmap kSidecarInfo = kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo | kFSCatInfoRsrcSizes;
constexpr size_t kMaxNameUnits = 255;

// What the sidecar says about the object at path; all zeros without one.
struct SidecarInfo {
  // Held in on-disk order until FillCatalogInfo swaps it.
  uint8_t finderInfo[appledouble::kFinderInfoSize] = {};
  int64_t rsrcLogical = 0;
  int64_t rsrcPhysical = 0;
};

OSErr ReadSidecarInfo(const std::string &path, SidecarInfo *info) {
  int fd = -1;
  appledouble::Layout layout;
  OSErr err = fm::OpenSidecar(fm::SidecarPath(path), O_RDONLY, &fd, &layout);
  // noErr with a negative fd means there is no sidecar: info keeps its zeros and there is nothing
  // to close.
  if (err != noErr || fd < 0) return err;
  fm::FileStat st;
  err = appledouble::ReadFinderInfo(fd, layout, info->finderInfo);
  if (err == noErr) err = fm::StatFd(fd, &st);
  if (err == noErr) {
    info->rsrcLogical = layout.ResourceLength();
    info->rsrcPhysical = fm::ResourcePhysicalSize(st, layout);
  }
  close(fd);
  return err;
}

// Fills only the fields whose bits are set and leaves the rest of info as the caller had it. The
// sidecar is read before anything is stored, so an error leaves info untouched.
OSErr FillCatalogInfo(const Object &object, FSCatalogInfoBitmap which, FSCatalogInfo *info) {
  SidecarInfo sidecar;
  if ((which & kSidecarInfo) != 0) {
    OSErr err = ReadSidecarInfo(object.path, &sidecar);
    if (err != noErr) return err;
  }
  bool folder = object.st.IsDirectory();
  // Without a sidecar this swaps zeros, which changes nothing. The folder flag must match the
  // object, since the two kinds have different field widths.
  fm::SwapFinderInfo(sidecar.finderInfo, folder);
  if (which & kFSCatInfoNodeFlags) info->nodeFlags = folder ? kFSNodeIsDirectoryMask : 0;
  if (which & kFSCatInfoParentDirID) info->parentDirID = fm::ParentNodeId(object);
  if (which & kFSCatInfoNodeID) info->nodeID = fm::NodeId(object);
  if (which & kFSCatInfoFinderInfo) memcpy(info->finderInfo, sidecar.finderInfo, 16);
  // The 32 bytes on disk are two halves: the basic Finder info, then the extended info from byte
  // 16.
  if (which & kFSCatInfoFinderXInfo) memcpy(info->extFinderInfo, sidecar.finderInfo + 16, 16);
  // Folders have no forks.
  if (which & kFSCatInfoDataSizes) {
    info->dataLogicalSize = folder ? 0 : static_cast<UInt64>(object.st.size);
    // Blocks are counted in units of 512 bytes whatever the volume's own block size: 8 blocks give
    // 4096, even for a file of one byte.
    info->dataPhysicalSize = folder ? 0 : static_cast<UInt64>(object.st.blocks) * 512;
  }
  if (which & kFSCatInfoRsrcSizes) {
    info->rsrcLogicalSize = folder ? 0 : static_cast<UInt64>(sidecar.rsrcLogical);
    info->rsrcPhysicalSize = folder ? 0 : static_cast<UInt64>(sidecar.rsrcPhysical);
  }
  return noErr;
}

// A UTF-16 name as it goes on disk.
OSErr NameToUtf8(UniCharCount length, const UniChar *name, std::string *utf8) {
  if (length == 0) return bdNamErr;
  if (length > kMaxNameUnits) return errFSNameTooLong;
  if (!fm::Utf16ToUtf8(name, length, utf8)) return bdNamErr;
  // The explicit length 2 puts the NUL in the searched set; a view made from the literal alone
  // would stop before it. A slash would split the name into path components, and a NUL would cut
  // the path short in system calls.
  if (utf8->find_first_of(std::string_view("/\0", 2)) != std::string::npos) return bdNamErr;
  return noErr;
}

// A sidecar that does not exist counts as removed, because the kSidecar context turns ENOENT into
// noErr.
OSErr RemoveSidecar(const std::string &path) {
  return fm::SystemResult(unlink(fm::SidecarPath(path).c_str()), fm::ErrnoContext::kSidecar);
}

OSErr CreateFile(const std::string &path, FSCatalogInfoBitmap which, const FSCatalogInfo *info) {
  // O_EXCL refuses an existing file, which comes back as dupFNErr. The later steps, including the
  // unlink on failure, are therefore reached only after this call has created the file.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fm::LastErrnoToOSErr();
  close(fd);
  // A sidecar left behind by a file deleted by other means must not give
  // the new file a resource fork.
  OSErr err = RemoveSidecar(path);
  if (err == noErr && (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) != 0) {
    uint8_t finderInfo[appledouble::kFinderInfoSize] = {};
    // Either half may be given alone; the one left out is stored as zeros.
    if (which & kFSCatInfoFinderInfo) memcpy(finderInfo, info->finderInfo, 16);
    if (which & kFSCatInfoFinderXInfo) memcpy(finderInfo + 16, info->extFinderInfo, 16);
    // The caller's fields are in native order and the sidecar wants big-endian. The flag is false
    // because this path creates only files.
    fm::SwapFinderInfo(finderInfo, false);
    appledouble::Layout layout;
    err = fm::CreateSidecar(fm::SidecarPath(path), finderInfo, &fd, &layout);
    if (err == noErr) close(fd);
  }
  // Takes the new file away again if its sidecar could not be cleared or written, so that a failed
  // creation does not leave a file lacking the requested Finder info.
  if (err != noErr) unlink(path.c_str());
  return err;
}

// A reference to what path names, symbolic links followed.
OSErr RefToPath(const std::string &path, FSRef *ref, Object *object) {
  // With a null buffer realpath allocates the result, hence the free below. The object keeps this
  // resolved path, so the reference names a link's target and not the link.
  char *resolved = realpath(path.c_str(), nullptr);
  // A path that goes on through a plain file gives fnfErr here, not dirNFErr, and so still
  // qualifies for FSPathMakeRef's search by equivalent spelling.
  if (resolved == nullptr) return fm::LastErrnoToOSErr(fm::ErrnoContext::kResolvePath);
  object->path = resolved;
  free(resolved);
  OSErr err = fm::StatPath(object->path.c_str(), &object->st);
  if (err == noErr) fm::MakeRef(object->path, object->st, ref);
  return err;
}

}  // namespace

// FSSpec records are not offered: a non-null fsSpec is refused (paramErr).
MAC_EXPORT OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                                  HFSUniStr255 *outName, FSSpecPtr fsSpec, FSRef *parentRef) {
  // Injected faults come before the parameter checks, so a fault that is set wins even over bad
  // arguments.
  OSErr err = InjectedFault(Call::kFSGetCatalogInfo);
  if (err != noErr) return err;
  if (fsSpec != nullptr || (whichInfo != kFSCatInfoNone && catalogInfo == nullptr)) return paramErr;
  if ((whichInfo & ~kGettableInfo) != 0) return errFSBadInfoBitmap;
  Object object;
  err = fm::ResolveRef(ref, &object);
  if (err != noErr) return err;
  if (catalogInfo != nullptr) {
    err = FillCatalogInfo(object, whichInfo, catalogInfo);
    if (err != noErr) return err;
  }
  // catalogInfo may already be filled by now, so an error here does not mean that the outputs are
  // unchanged.
  if (outName != nullptr && !fm::Utf8ToHFSUniStr255(fm::LeafName(object.path), outName)) return errFSNameTooLong;
  if (parentRef != nullptr) {
    // A volume's root folder has no parent: its parent reference names nothing.
    memset(parentRef, 0, sizeof(*parentRef));
    Object parent;
    parent.path = fm::ParentPath(object.path);
    // If the parent cannot be examined, the reference also stays zeroed and the call still
    // succeeds.
    if (!fm::IsVolumeRoot(object) && fm::StatPath(parent.path.c_str(), &parent.st) == noErr)
      fm::MakeRef(parent.path, parent.st, parentRef);
  }
  return noErr;
}

// Of the settable catalog information only the Finder info is stored; the
// other settable bits are accepted and not applied.
MAC_EXPORT OSErr FSCreateFileUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                                     FSCatalogInfoBitmap whichInfo, const FSCatalogInfo *catalogInfo, FSRef *newRef,
                                     FSSpecPtr newSpec) {
  OSErr err = InjectedFault(Call::kFSCreateFileUnicode);
  if (err != noErr) return err;
  if (newSpec != nullptr || (name == nullptr && nameLength > 0) ||
      (whichInfo != kFSCatInfoNone && catalogInfo == nullptr))
    return paramErr;
  // Checked before anything is created: one bit outside the mask refuses the whole call.
  if ((whichInfo & ~kSettableInfo) != 0) return errFSBadInfoBitmap;
  Object parent;
  err = fm::ResolveRef(parentRef, &parent);
  if (err != noErr) return err;
  if (!parent.st.IsDirectory()) return errFSNotAFolder;
  std::string leaf;
  err = NameToUtf8(nameLength, name, &leaf);
  if (err != noErr) return err;
  // An equivalent spelling already there is the same name.
  std::string existing;
  // Any other result goes on to CreateFile, where O_EXCL still catches an exact match.
  if (fm::FindEquivalentName(parent.path, leaf, &existing) == noErr) return dupFNErr;
  Object file;
  file.path = fm::JoinPath(parent.path, leaf);
  err = CreateFile(file.path, whichInfo, catalogInfo);
  if (err == noErr && newRef != nullptr) {
    err = fm::StatPath(file.path.c_str(), &file.st);
    if (err == noErr) fm::MakeRef(file.path, file.st, newRef);
  }
  return err;
}

MAC_EXPORT OSErr FSDeleteObject(const FSRef *ref) {
  OSErr err = InjectedFault(Call::kFSDeleteObject);
  if (err != noErr) return err;
  Object object;
  err = fm::ResolveRef(ref, &object);
  if (err != noErr) return err;
  if (fm::IsVolumeRoot(object)) return fBsyErr;
  if (object.st.IsDirectory()) {
    // rmdir removes only an empty folder; one that holds something gives fBsyErr, whether the
    // system reports ENOTEMPTY or EEXIST.
    if (rmdir(object.path.c_str()) != 0) return fm::LastErrnoToOSErr(fm::ErrnoContext::kRemoveFolder);
    fm::ForgetRemoved(object.path);
    return RemoveSidecar(object.path);
  }
  return fm::OpenForks::Get().UnlessOpen(object.st, [&] {
    // The file goes first and its sidecar last. If this unlink fails, the file keeps its resource
    // fork and Finder info.
    if (unlink(object.path.c_str()) != 0) return fm::LastErrnoToOSErr();
    fm::ForgetRemoved(object.path);
    return RemoveSidecar(object.path);
  });
}

MAC_EXPORT OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory) {
  OSErr err = InjectedFault(Call::kFSPathMakeRef);
  if (err != noErr) return err;
  if (path == nullptr || ref == nullptr) return paramErr;
  const char *text = reinterpret_cast<const char *>(path);
  // Answered here so that an empty path does not reach the search by equivalent spelling.
  if (*text == '\0') return fnfErr;
  Object object;
  err = RefToPath(text, ref, &object);
  // Bytes that name nothing may name something by an equivalent spelling.
  std::string onDisk;
  // The exact path has been tried first, and only fnfErr leads to the search: a refusal such as
  // afpAccessDenied is returned as it is. If the search finds nothing, fnfErr stands.
  if (err == fnfErr && fm::FindPath(text, &onDisk) == noErr) err = RefToPath(onDisk, ref, &object);
  if (err != noErr) return err;
  if (isDirectory != nullptr) *isDirectory = object.st.IsDirectory();
  return noErr;
}

// Names are found as FSPathMakeRef finds the last component of a path, and
// symbolic links are followed in the same way.
MAC_EXPORT OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UniCharCount nameLength, const UniChar *name,
                                    TextEncoding /*textEncodingHint*/, FSRef *newRef) {
  OSErr err = InjectedFault(Call::kFSMakeFSRefUnicode);
  if (err != noErr) return err;
  if (newRef == nullptr || (name == nullptr && nameLength > 0)) return paramErr;
  Object parent;
  err = fm::ResolveRef(parentRef, &parent);
  if (err != noErr) return err;
  if (!parent.st.IsDirectory()) return errFSNotAFolder;
  std::string leaf, onDisk;
  err = NameToUtf8(nameLength, name, &leaf);
  // The path below is built from the spelling found on disk, which may differ from the one the
  // caller passed.
  if (err == noErr) err = fm::FindName(parent.path, leaf, &onDisk);
  if (err != noErr) return err;
  Object object;
  // The object is needed only as RefToPath's output. Because links are followed, the reference may
  // name something outside the parent folder.
  return RefToPath(fm::JoinPath(parent.path, onDisk), newRef, &object);
}
