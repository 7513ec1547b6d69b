// Names as the Mac compares them: canonically equivalent spellings (a
// precomposed "é" and "e" with a combining acute, a Hangul syllable and its
// jamo) are one name. A name on disk keeps the bytes its creator gave it. A
// lookup tries the bytes it was given first and reads the folder only when
// nothing has them: then the entry whose decomposed (NFD) form is the same
// is the one meant, and where a folder holds several such entries (made by
// other programs), the bytewise-smallest. Case is not folded: it follows the
// volume underneath.
#pragma once

#include <string>

#include "file_manager.h"

namespace fm {

// The name on disk of the entry of `folder` that `name` names: `name` itself
// when an entry has exactly its bytes. fnfErr when there is none.
OSErr FindName(const std::string &folder, const std::string &name, std::string *onDisk);

// An entry of `folder` other than `name`'s own bytes that is equivalent to
// it, for the duplicate-name check of creation: fnfErr when there is none.
OSErr FindEquivalentName(const std::string &folder, const std::string &name, std::string *onDisk);

// `path` with every component that names nothing by its bytes replaced by
// the equivalent name on disk; fnfErr when some component has none.
OSErr FindPath(const std::string &path, std::string *onDisk);

// Where the AppleDouble sidecar of the file at `path` is: "._<leaf>" beside
// it, or an equivalent spelling of that name already on disk.
std::string SidecarPath(const std::string &path);

}  // namespace fm
