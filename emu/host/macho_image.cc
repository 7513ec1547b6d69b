/*
 * Loads an i386 Mach-O bundle into this process and finds the address of its entry point. Load
 * reads the whole file and hands it to a temporary Loader, whose steps run in a fixed order: Parse
 * checks the load commands and collects segments, libraries and stream positions, Map copies the
 * segments into fresh memory, Rebase and two Bind passes write addresses into that memory, Protect
 * sets the page rights, and Export walks the symbol trie. The steps share the file bytes, the
 * segment list and the slide. The mapping belongs to MachOImage and outlives the Loader.
 */
#include "macho_image.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform_libraries.h"

namespace hostemu::detail {
namespace {

constexpr uint32_t kMachOMagic = 0xFEEDFACE;
constexpr uint32_t kCpuTypeI386 = 7;
constexpr uint32_t kFileTypeBundle = 8;
// With two-level names each import says which library it comes from. Resolve depends on that, so
// Parse refuses a bundle without this flag.
constexpr uint32_t kFlagTwoLevel = 0x80;

constexpr uint32_t kSegment = 0x1;
constexpr uint32_t kSymtab = 0x2;
constexpr uint32_t kDysymtab = 0xB;
constexpr uint32_t kLoadDylib = 0xC;
constexpr uint32_t kUuid = 0x1B;
constexpr uint32_t kDyldInfo = 0x22;
// The same command with the high bit that tells a loader it must understand the command. Both
// forms have one layout and are read alike.
constexpr uint32_t kDyldInfoOnly = 0x80000022;
constexpr uint32_t kVersionMinMacOSX = 0x24;
constexpr uint32_t kFunctionStarts = 0x26;
constexpr uint32_t kDataInCode = 0x29;
constexpr uint32_t kSourceVersion = 0x2A;

constexpr uint8_t kRebaseTypePointer = 1;
constexpr uint8_t kRebaseTypeTextAbsolute32 = 2;
constexpr uint8_t kBindTypePointer = 1;

constexpr uint32_t kPage = 4096;
constexpr uint32_t kProtWrite = 0x2;
constexpr uint32_t kSectionLocalRelocations = 0x100;  // S_ATTR_LOC_RELOC

struct Section {
  uint32_t addr, size, flags;
};

// Addresses here are link addresses, before the slide is added. A filesize below vmsize leaves a
// tail that has no bytes in the file and stays zero in memory.
struct Segment {
  std::string name;
  uint32_t vmaddr, vmsize, fileoff, filesize, initprot;
  std::vector<Section> sections;
};

// Parse copies the command's bytes straight into this struct, so the fields must keep the order
// and width they have in the file: ten words, 40 bytes, after the 8 bytes of cmd and cmdsize.
struct DyldInfo {
  uint32_t rebaseOff, rebaseSize, bindOff, bindSize, weakOff, weakSize, lazyOff, lazySize, exportOff, exportSize;
};

std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%#x", value);
  return text;
}

// dyld's lazy binder. Every lazy pointer is bound at load, so a stub that
// still reaches it points at a lazy pointer the bundle never described.
extern "C" void LazyBinderReached() {
  fprintf(stderr, "host emulator: a Mach-O stub reached dyld_stub_binder: a lazy pointer without a lazy bind\n");
  abort();
}

// The C library calls a Mac bundle may import from libSystem, by name.
struct CCall {
  const char *name;
  void *address;
};
// Names stand here without the leading underscore, because Resolve strips it before it compares. A
// libSystem import that is not in this table makes the load fail, except for dyld_stub_binder,
// which Resolve handles itself.
const CCall kCLibrary[] = {
    {"malloc", reinterpret_cast<void *>(&malloc)}, {"calloc", reinterpret_cast<void *>(&calloc)},
    {"free", reinterpret_cast<void *>(&free)},     {"posix_memalign", reinterpret_cast<void *>(&posix_memalign)},
    {"memcpy", reinterpret_cast<void *>(&memcpy)}, {"memset", reinterpret_cast<void *>(&memset)},
    {"strlen", reinterpret_cast<void *>(&strlen)}, {"snprintf", reinterpret_cast<void *>(&snprintf)},
};

// The libraries a bundle may load and the stand-ins that answer for them.
struct Library {
  const char *installName;
  const char *standIn;  // null: the C library table above
};
// The order matters: Resolve takes entry 2 to be libSystem, and standIns_ holds one handle for
// each entry at the same index.
const Library kLibraries[] = {
    {"/System/Library/Frameworks/CoreServices.framework/Versions/A/CoreServices", kFileManagerLibrary},
    {"/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation", kCoreFoundationLibrary},
    {"/usr/lib/libSystem.B.dylib", nullptr},
};

// The file, its load commands, and what is needed to place it.
class Loader {
 public:
  // The string behind error must be empty at the start, since Fail writes only into an empty one.
  Loader(std::vector<uint8_t> file, std::string *error) : file_(std::move(file)), error_(error) {}

  bool Parse();
  bool Map(void **base, size_t *size);
  bool Rebase();
  bool Bind(bool lazy);
  bool Protect();
  void *Export(const char *name);

 private:
  // The first message wins. An inner check can report the exact cause, and the broader Fail of its
  // caller then changes nothing. It returns false so that a check can fail and return in one
  // statement.
  bool Fail(const std::string &message) {
    if (error_->empty()) *error_ = message;
    return false;
  }
  bool Read32(uint32_t offset, uint32_t *value) {
    // Subtracting from the file size, after the offset is known to lie within it, avoids a sum
    // such as offset + 4 that could wrap around for an offset near the top of 32 bits.
    if (offset > file_.size() || file_.size() - offset < 4) return Fail("truncated at " + Hex(offset));
    memcpy(value, file_.data() + offset, 4);
    return true;
  }
  bool Uleb(const uint8_t *&at, const uint8_t *end, uint32_t *value);
  bool Sleb(const uint8_t *&at, const uint8_t *end, int32_t *value);
  // A size of zero passes at any offset up to the end of the file, so a stream that is absent,
  // with offset and size both 0, is accepted.
  bool Range(uint32_t offset, uint32_t size, const char *what) {
    if (offset > file_.size() || file_.size() - offset < size)
      return Fail(std::string(what) + " lies outside the file");
    return true;
  }
  // The host address of a link address that must hold a whole word.
  uint32_t *Slot(uint32_t address);
  // Only the segment index is checked here. The offset may lead outside the segment, and it is
  // Slot that keeps the write within the image.
  bool SegmentAddress(uint32_t segment, uint32_t offset, uint32_t *address) {
    if (segment >= segments_.size()) return Fail("segment index " + std::to_string(segment) + " out of range");
    *address = segments_[segment].vmaddr + offset;
    return true;
  }
  bool Resolve(uint32_t ordinal, const std::string &symbol, uint32_t *target);
  // Whether dyld would find the address writable while it rebases: in a
  // writable segment, or in a section marked as holding local relocations,
  // for which dyld makes a read-only segment writable for the time.
  bool Writable(uint32_t address);

  std::vector<uint8_t> file_;
  std::string *error_;
  // In the order of the load commands, because the rebase and bind streams name a segment by that
  // index. Segments of size zero stay in the list so that the later indices still match.
  std::vector<Segment> segments_;
  // In the order of the load commands; library ordinal 1 is the first entry.
  std::vector<std::string> dylibs_;
  // Filled by the first Bind pass and used again by the second. The entry for libSystem is null,
  // since its calls come from the table.
  std::vector<void *> standIns_;
  DyldInfo info_{};
  bool haveInfo_ = false;
  // The link addresses the image spans, from low_ up to but not including high_.
  uint32_t low_ = 0, high_ = 0;
  uint8_t *base_ = nullptr;
  // What is added to a link address to get its host address, modulo 2^32.
  uint32_t slide_ = 0;
};

// Reads seven bits a byte, lowest group first, until a byte has its top bit clear, and moves `at`
// past the number. The bytes 0x90 0x02 give 0x10 + (2 << 7) = 272. Up to ten bytes are taken and
// the low 32 bits kept, so a backward step written as a huge 64-bit number becomes a 32-bit one
// that wraps the offset back.
bool Loader::Uleb(const uint8_t *&at, const uint8_t *end, uint32_t *value) {
  uint64_t result = 0;
  for (int shift = 0; at < end && shift < 64; shift += 7) {
    const uint8_t byte = *at++;
    result |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) {
      *value = static_cast<uint32_t>(result);
      return true;
    }
  }
  return Fail("a number in the dyld information runs past its end");
}

// Works like Uleb, but bit 0x40 of the last byte is the sign and is extended upward. The single
// byte 0x7C gives 124, its sign bit is set, and 124 - 128 = -4.
bool Loader::Sleb(const uint8_t *&at, const uint8_t *end, int32_t *value) {
  int64_t result = 0;
  int shift = 0;
  uint8_t byte = 0x80;
  while (byte & 0x80) {
    if (at >= end || shift >= 64) return Fail("a number in the dyld information runs past its end");
    byte = *at++;
    result |= static_cast<int64_t>(byte & 0x7F) << shift;
    shift += 7;
  }
  if (shift < 64 && (byte & 0x40)) result |= -(static_cast<int64_t>(1) << shift);
  *value = static_cast<int32_t>(result);
  return true;
}

// Nothing is mapped yet, so a file that is refused here leaves no trace in the process. Later
// steps rely on what is checked here: segments that fit their file bytes, page alignment, and
// streams that lie inside the file.
bool Loader::Parse() {
  uint32_t magic, cputype, filetype, ncmds, sizeofcmds, flags;
  // The bytes are compared in the host's own order, so on a little-endian host only a
  // little-endian file matches.
  if (!Read32(0, &magic) || magic != kMachOMagic) return Fail("not a 32-bit little-endian Mach-O file");
  if (!Read32(4, &cputype) || !Read32(12, &filetype) || !Read32(16, &ncmds) || !Read32(20, &sizeofcmds) ||
      !Read32(24, &flags)) {
    return false;
  }
  if (cputype != kCpuTypeI386) return Fail("cputype " + std::to_string(cputype) + ", not i386");
  if (filetype != kFileTypeBundle) return Fail("filetype " + std::to_string(filetype) + ", not MH_BUNDLE");
  if (!(flags & kFlagTwoLevel)) return Fail("flat namespace: only two-level bundles are loaded");
  if (!Range(28, sizeofcmds, "the load commands")) return false;
  uint32_t at = 28;
  for (uint32_t i = 0; i < ncmds; ++i) {
    uint32_t cmd, cmdsize;
    if (!Read32(at, &cmd) || !Read32(at + 4, &cmdsize)) return false;
    if (cmdsize < 8 || at + cmdsize > 28 + sizeofcmds) return Fail("load command " + Hex(cmd) + " has a bad size");
    const uint8_t *raw = file_.data() + at;
    if (cmd == kSegment) {
      Segment segment;
      segment.name.assign(reinterpret_cast<const char *>(raw + 8),
                          strnlen(reinterpret_cast<const char *>(raw + 8), 16));
      uint32_t fields[8];
      // The fixed part of the command is 56 bytes; the eight words copied next are its last 32.
      if (cmdsize < 56) return Fail("a segment command is too short");
      memcpy(fields, raw + 24, sizeof fields);
      segment.vmaddr = fields[0];
      segment.vmsize = fields[1];
      segment.fileoff = fields[2];
      segment.filesize = fields[3];
      // fields[4] is the maximum protection, which is passed over; the initial one is what Protect
      // applies.
      segment.initprot = fields[5];
      const uint32_t nsects = fields[6];
      // Each section record takes 68 bytes, so two sections need 56 + 136 = 192. The product is
      // made in 64 bits because a large section count would wrap in 32.
      if (cmdsize < 56 + 68 * static_cast<uint64_t>(nsects))
        return Fail("a segment command is too short for its sections");
      for (uint32_t k = 0; k < nsects; ++k) {
        uint32_t section[9];  // addr size offset align reloff nreloc flags reserved1 reserved2
        // The first 32 bytes of a section record are its section and segment names, which are not
        // needed.
        memcpy(section, raw + 56 + 68 * k + 32, sizeof section);
        segment.sections.push_back({section[0], section[1], section[6]});
      }
      // Map copies filesize bytes into room for vmsize, so the first test keeps that copy inside
      // the segment and the second keeps its source inside the file.
      if (segment.filesize > segment.vmsize || !Range(segment.fileoff, segment.filesize, "a segment")) {
        return Fail("segment " + segment.name + " does not fit its file bytes");
      }
      segments_.push_back(segment);
    } else if (cmd == kLoadDylib) {
      uint32_t nameOffset;
      memcpy(&nameOffset, raw + 8, 4);
      if (nameOffset >= cmdsize) return Fail("a dylib command's name lies outside it");
      const char *name = reinterpret_cast<const char *>(raw + nameOffset);
      // The name is padded with zeros up to the command's size, or may fill it, so the search for
      // its end stops at the command.
      dylibs_.emplace_back(name, strnlen(name, cmdsize - nameOffset));
    } else if (cmd == kDyldInfo || cmd == kDyldInfoOnly) {
      if (cmdsize < 48) return Fail("the dyld information command is too short");
      memcpy(&info_, raw + 8, sizeof info_);
      haveInfo_ = true;
    } else if (cmd == kDysymtab) {
      uint32_t fields[18];
      if (cmdsize < 80) return Fail("the dynamic symbol table command is too short");
      memcpy(fields, raw + 8, sizeof fields);
      // These are the counts of external and local relocation entries. Ignoring them would leave
      // pointers with their link-time values.
      if (fields[15] != 0 || fields[17] != 0) {
        return Fail("the bundle has relocation entries: only dyld's compressed information is understood");
      }
    } else if (cmd != kSymtab && cmd != kUuid && cmd != kVersionMinMacOSX && cmd != kFunctionStarts &&
               cmd != kDataInCode && cmd != kSourceVersion) {
      return Fail("unknown load command " + Hex(cmd));
    }
    at += cmdsize;
  }
  if (!haveInfo_) return Fail("no LC_DYLD_INFO: only dyld's compressed information is understood");
  if (info_.weakSize != 0) return Fail("the bundle has weak binds, which this loader does not apply");
  if (segments_.empty()) return Fail("the bundle has no segments");
  low_ = UINT32_MAX;
  for (const Segment &segment : segments_) {
    // An empty segment takes no memory, and its address must not stretch the range.
    if (segment.vmsize == 0) continue;
    low_ = std::min(low_, segment.vmaddr);
    high_ = std::max(high_, segment.vmaddr + segment.vmsize);
  }
  for (const Segment &segment : segments_) {
    // Memory from mmap starts on a page, so a segment a whole number of pages above low_ starts on
    // one too, as mprotect requires.
    if ((segment.vmaddr - low_) % kPage != 0) return Fail("segment " + segment.name + " is not page-aligned");
  }
  return Range(info_.rebaseOff, info_.rebaseSize, "the rebase information") &&
         Range(info_.bindOff, info_.bindSize, "the bind information") &&
         Range(info_.lazyOff, info_.lazySize, "the lazy bind information") &&
         Range(info_.exportOff, info_.exportSize, "the export information");
}

// Reserves one block for the whole image, which keeps the distances between segments as they were
// linked. With low_ 0x1000 and memory at 0xF7000000 the slide is 0xF6FFF000, and link address
// 0x1010 becomes 0xF7000010.
bool Loader::Map(void **base, size_t *size) {
  *size = high_ - low_;
  // The pages are writable whatever the segments ask for, because Rebase and Bind still have to
  // write. Anonymous memory is zero, which supplies the part of a segment beyond its file bytes.
  void *memory = mmap(nullptr, *size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return Fail("cannot map " + std::to_string(*size) + " bytes for the bundle");
  *base = memory;
  base_ = static_cast<uint8_t *>(memory);
  slide_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory)) - low_;
  for (const Segment &segment : segments_) {
    memcpy(base_ + (segment.vmaddr - low_), file_.data() + segment.fileoff, segment.filesize);
  }
  return true;
}

// The last address accepted is high_ - 4, so that all four bytes of the word lie in the image. Map
// must have run, since the result points into its memory.
uint32_t *Loader::Slot(uint32_t address) {
  if (address < low_ || address > high_ - 4) {
    Fail("address " + Hex(address) + " lies outside the bundle");
    return nullptr;
  }
  return reinterpret_cast<uint32_t *>(base_ + (address - low_));
}

// The mapping itself would accept the write at this stage; the test holds the bundle to dyld's
// rules. The first segment that contains the address decides.
bool Loader::Writable(uint32_t address) {
  for (const Segment &segment : segments_) {
    if (address < segment.vmaddr || address - segment.vmaddr >= segment.vmsize) continue;
    if (segment.initprot & kProtWrite) return true;
    for (const Section &section : segment.sections) {
      if (address >= section.addr && address - section.addr < section.size &&
          (section.flags & kSectionLocalRelocations)) {
        return true;
      }
    }
    return Fail("a rebase at " + Hex(address) + " in read-only " + segment.name +
                " outside any section marked S_ATTR_LOC_RELOC, which dyld would not make writable");
  }
  return Fail("address " + Hex(address) + " lies outside the bundle");
}

// Runs a small program of opcodes: the high four bits of a byte choose the action, the low four
// are an operand, and larger numbers follow as ULEB128. Type, segment and offset persist from one
// opcode to the next.
bool Loader::Rebase() {
  const uint8_t *at = file_.data() + info_.rebaseOff, *end = at + info_.rebaseSize;
  uint8_t type = 0;
  // No segment has this index, so a rebase before any segment is set fails in SegmentAddress.
  uint32_t segment = UINT32_MAX, offset = 0;
  auto rebase = [&](uint32_t count, uint32_t skip) {
    // Both types treat the slot as an absolute 32-bit address, so the same addition serves them.
    // The initial type 0 is refused.
    if (type != kRebaseTypePointer && type != kRebaseTypeTextAbsolute32) {
      return Fail("rebase type " + std::to_string(type) + " is not understood");
    }
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t address;
      if (!SegmentAddress(segment, offset, &address)) return false;
      if (!Writable(address)) return false;
      uint32_t *slot = Slot(address);
      if (!slot) return false;
      *slot += slide_;
      // The skip counts from the end of the word just changed. Two rebases with skip 8 from offset
      // 0x10 change 0x10 and 0x1C and leave the offset at 0x28.
      offset += 4 + skip;
    }
    return true;
  };
  while (at < end) {
    const uint8_t opcode = *at & 0xF0, immediate = *at & 0x0F;
    ++at;
    uint32_t a, b;
    switch (opcode) {
      case 0x00:  // done
        return true;
      case 0x10:  // set type
        type = immediate;
        break;
      case 0x20:  // set segment and offset
        segment = immediate;
        if (!Uleb(at, end, &offset)) return false;
        break;
      case 0x30:  // add address
        if (!Uleb(at, end, &a)) return false;
        offset += a;
        break;
      case 0x40:  // add address, scaled immediate
        offset += immediate * 4u;
        break;
      case 0x50:  // rebase, immediate times
        if (!rebase(immediate, 0)) return false;
        break;
      case 0x60:  // rebase, counted times
        if (!Uleb(at, end, &a) || !rebase(a, 0)) return false;
        break;
      case 0x70:  // rebase once, then skip
        if (!Uleb(at, end, &a) || !rebase(1, a)) return false;
        break;
      case 0x80:  // rebase, counted times, skipping
        if (!Uleb(at, end, &a) || !Uleb(at, end, &b) || !rebase(a, b)) return false;
        break;
      default: return Fail("unknown rebase opcode " + Hex(opcode | immediate));
    }
  }
  return true;
}

// Turns an import into a host address. The ordinal picks the library among those the bundle loads,
// and the symbol is looked up in that library alone, so the same name in another one is not found
// by mistake.
bool Loader::Resolve(uint32_t ordinal, const std::string &symbol, uint32_t *target) {
  if (ordinal < 1 || ordinal > dylibs_.size()) {
    return Fail(symbol + " is bound to library ordinal " + std::to_string(ordinal) + ", not to a library it loads");
  }
  const std::string &library = dylibs_[ordinal - 1];
  // This name has no leading underscore, so it must be handled before the test for a C name.
  if (symbol == "dyld_stub_binder" && library == kLibraries[2].installName) {
    *target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&LazyBinderReached));
    return true;
  }
  if (symbol.size() < 2 || symbol[0] != '_') return Fail(symbol + " is not a C name");
  const std::string name = symbol.substr(1);
  for (size_t i = 0; i < std::size(kLibraries); ++i) {
    if (library != kLibraries[i].installName) continue;
    void *address = nullptr;
    if (kLibraries[i].standIn) {
      // The index is the one into kLibraries, not the ordinal, since a bundle may load its
      // libraries in another order.
      address = dlsym(standIns_[i], name.c_str());
    } else {
      for (const CCall &call : kCLibrary) {
        if (name == call.name) address = call.address;
      }
    }
    if (!address) return Fail(symbol + " is imported from " + library + ", which has no such call here");
    *target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
    return true;
  }
  return Fail("the bundle loads " + library + ", which the emulator does not provide");
}

// Writes the addresses of imports into their slots, from the lazy stream or the other one. Both
// run at load, so nothing is left to be bound at the first call.
bool Loader::Bind(bool lazy) {
  if (standIns_.empty()) {
    for (const Library &library : kLibraries) {
      void *handle = nullptr;
      std::string why;
      if (library.standIn && !(handle = OpenPlatformLibrary(library.standIn, &why))) return Fail(why);
      standIns_.push_back(handle);
    }
  }
  const uint8_t *at = file_.data() + (lazy ? info_.lazyOff : info_.bindOff);
  const uint8_t *end = at + (lazy ? info_.lazySize : info_.bindSize);
  // Ordinal 0 and this segment index are both refused, so a bind that comes before its library or
  // segment is set fails.
  uint32_t ordinal = 0, segment = UINT32_MAX, offset = 0;
  int32_t addend = 0;
  std::string symbol;
  auto bind = [&](uint32_t count, uint32_t skip) {
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t address, target;
      // The symbol is resolved again for each slot of a counted bind; the result is the same each
      // time.
      if (!SegmentAddress(segment, offset, &address) || !Resolve(ordinal, symbol, &target)) return false;
      uint32_t *slot = Slot(address);
      if (!slot) return false;
      *slot = target + static_cast<uint32_t>(addend);
      offset += 4 + skip;
    }
    return true;
  };
  while (at < end) {
    const uint8_t opcode = *at & 0xF0, immediate = *at & 0x0F;
    ++at;
    uint32_t a, b;
    switch (opcode) {
      case 0x00:  // done; the lazy stream ends each symbol's entry so
        // Stopping at the first such byte in the lazy stream would bind one symbol only. Zero
        // padding at the end of that stream is passed over in the same way.
        if (!lazy) return true;
        break;
      case 0x10:  // library ordinal, immediate
        ordinal = immediate;
        break;
      case 0x20:  // library ordinal, number
        if (!Uleb(at, end, &ordinal)) return false;
        break;
      case 0x30:  // special ordinals: the bundle itself, the main program, flat lookup
        return Fail("a bind to a special library ordinal (self, main program or flat lookup)");
      case 0x40: {  // symbol name
        // The search is limited to the stream, so a name without its closing zero is reported and
        // not read past the end.
        const uint8_t *stop = static_cast<const uint8_t *>(memchr(at, 0, static_cast<size_t>(end - at)));
        if (!stop) return Fail("a symbol name runs past the bind information");
        symbol.assign(reinterpret_cast<const char *>(at), static_cast<size_t>(stop - at));
        at = stop + 1;
        break;
      }
      case 0x50:  // type
        if (immediate != kBindTypePointer) return Fail("bind type " + std::to_string(immediate) + " is not understood");
        break;
      case 0x60:  // addend
        if (!Sleb(at, end, &addend)) return false;
        break;
      case 0x70:  // segment and offset
        segment = immediate;
        if (!Uleb(at, end, &offset)) return false;
        break;
      case 0x80:  // add address
        if (!Uleb(at, end, &a)) return false;
        offset += a;
        break;
      case 0x90:  // bind
        if (!bind(1, 0)) return false;
        break;
      case 0xA0:  // bind, then add address
        if (!bind(1, 0) || !Uleb(at, end, &a)) return false;
        // The offset already stands past the bound word, so this distance is added to the 4 bytes
        // that bind moved.
        offset += a;
        break;
      case 0xB0:  // bind, then add scaled immediate
        // With immediate 2 the skip is 8, and the next slot is 12 bytes after this one.
        if (!bind(1, immediate * 4u)) return false;
        break;
      case 0xC0:  // bind, counted times, skipping
        // The count comes first, then the skip. A count of 3 and a skip of 4 from offset 0x10 fill
        // 0x10, 0x18 and 0x20.
        if (!Uleb(at, end, &a) || !Uleb(at, end, &b) || !bind(a, b)) return false;
        break;
      default: return Fail("unknown bind opcode " + Hex(opcode | immediate));
    }
  }
  return true;
}

// Must come after Rebase and both Bind passes, since a slot in a segment without write permission
// can no longer be changed afterwards.
bool Loader::Protect() {
  for (const Segment &segment : segments_) {
    if (segment.vmsize == 0) continue;
    // VM_PROT_READ, _WRITE and _EXECUTE have the values of PROT_READ, _WRITE, _EXEC.
    const int protection = static_cast<int>(segment.initprot & (PROT_READ | PROT_WRITE | PROT_EXEC));
    // The length is rounded up to whole pages: a vmsize of 0x1800 becomes 0x2000.
    if (mprotect(base_ + (segment.vmaddr - low_), (segment.vmsize + kPage - 1) / kPage * kPage, protection) != 0) {
      return Fail("cannot protect segment " + segment.name);
    }
  }
  return true;
}

// Walks the export trie from its root. Each edge carries a piece of the name, `rest` points at
// what is still unmatched, and the name is found when nothing is left at a node that has export
// data. The trie is read from the file bytes, while the result points into the mapping.
void *Loader::Export(const char *name) {
  const uint8_t *trie = file_.data() + info_.exportOff, *end = trie + info_.exportSize;
  const uint8_t *node = trie;
  const char *rest = name;
  while (node < end) {
    const uint8_t *at = node;
    uint32_t terminal;
    // The length of the node's own export data; zero means that the node is only a step on the way
    // to longer names.
    if (!Uleb(at, end, &terminal)) return nullptr;
    if (*rest == '\0') {
      uint32_t flags, offset;
      // Leaving the loop leads to the message at the end, which does not replace one that Uleb has
      // already given.
      if (terminal == 0 || !Uleb(at, end, &flags) || !Uleb(at, end, &offset)) break;
      if (flags != 0) {
        Fail(std::string(name) + " is exported in a way this loader does not understand (flags " + Hex(flags) + ")");
        return nullptr;
      }
      for (const Segment &segment : segments_) {
        // Export offsets count from the Mach-O header, so the base is the segment that holds the
        // start of the file.
        if (segment.fileoff == 0 && segment.filesize > 0) return base_ + (segment.vmaddr - low_) + offset;
      }
      break;
    }
    at += terminal;
    if (at >= end) break;
    uint8_t children = *at++;
    const uint8_t *next = nullptr;
    for (; children > 0 && at < end; --children) {
      const char *edge = reinterpret_cast<const char *>(at);
      const size_t length = strnlen(edge, static_cast<size_t>(end - at));
      // Steps over the edge text and its closing zero.
      at += length + 1;
      uint32_t child;
      if (!Uleb(at, end, &child)) return nullptr;
      // Later edges are still read after a match, but `next` keeps the first, and `rest` must not
      // advance twice. For "_ab", an edge "_a" leaves "b" to be matched at the child.
      if (!next && strncmp(rest, edge, length) == 0) {
        next = trie + child;
        rest += length;
      }
    }
    if (!next) break;
    node = next;
  }
  Fail(std::string("the bundle exports no ") + name);
  return nullptr;
}

}  // namespace

// A file that cannot be opened or has fewer than four bytes gives false.
bool IsMachO(const std::string &executable) {
  std::ifstream in(executable, std::ios::binary);
  uint32_t magic = 0;
  return in.read(reinterpret_cast<char *>(&magic), sizeof magic) && magic == kMachOMagic;
}

REALPluginMainProc MachOImage::Load(const std::string &executable, std::string *error) {
  // One object holds one mapping. Loading over it would lose the address needed to unmap the
  // first, so Unload has to come before another Load.
  if (base_) {
    *error = "a plugin is loaded already";
    return nullptr;
  }
  std::ifstream in(executable, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    *error = "cannot read " + executable;
    return nullptr;
  }
  std::string why;
  Loader loader(std::move(file), &why);
  void *entry = nullptr;
  if (loader.Parse()) {
    // The loader keeps host addresses in 32-bit words, which holds only where pointers have that
    // size. The test follows Parse, so a malformed file gets its own message on every build.
    if (sizeof(void *) != 4) {
      // Map stores the mapping in base_ and size_ as soon as it has it, so the Unload below can
      // release it when a later step fails.
      why = "a Mach-O i386 bundle runs only in the i386 build of the host emulator";
    } else if (loader.Map(&base_, &size_) && loader.Rebase() && loader.Bind(false) && loader.Bind(true) &&
               loader.Protect()) {
      // The trie holds C names with their leading underscore.
      entry = loader.Export("_REALPluginMain");
    }
  }
  if (!entry) {
    *error = "cannot load " + executable + ": " + why;
    Unload();
    return nullptr;
  }
  return reinterpret_cast<REALPluginMainProc>(entry);
}

MachOImage::~MachOImage() { Unload(); }

// Calling this again, or with nothing loaded, does nothing. The entry point that Load gave and
// every other address in the bundle are invalid afterwards.
void MachOImage::Unload() {
  if (base_) munmap(base_, size_);
  base_ = nullptr;
  size_ = 0;
}

}  // namespace hostemu::detail
