#!/usr/bin/env python3
"""Checks that a Mach-O file is the bundle a Mac host can load:

- a 32-bit i386 MH_BUNDLE with two-level names, exporting _REALPluginMain alone;
- loading exactly CoreServices, CoreFoundation and libSystem;
- every import bound, lazily or not, to one of them by ordinal, under a name
  that library's declarations in src/platform/ give it, and every undefined
  symbol of the symbol table among those;
- every slot of a non-lazy pointer section bound, or rebased when it points
  into the bundle, and every lazy pointer both lazily bound and rebased;
- every absolute word in __TEXT (at any byte) and __DATA (at every word)
  whose value lies inside the bundle covered by a rebase entry of the right
  type, or by a bind, and every section of __TEXT that holds a rebase marked
  S_ATTR_LOC_RELOC in a segment that may be made writable, which is what
  tells dyld to make __TEXT writable while it rebases. The bundle's link address is chosen to be distinctive
  (see cmake/mac_bundle.cmake) so that such values are addresses and not
  chance numbers.

    check_bundle.py platform-dir bundle-binary

Prints each fault found and exits 1 when there is any."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import declarations  # noqa: E402
import macho  # noqa: E402

N_TYPE, N_UNDF, N_EXT = 0x0E, 0x0, 0x01


def check(image, library_names):
    faults = []
    if image.cputype != macho.CPU_TYPE_I386:
        faults.append(f"cputype {image.cputype}, not i386")
    if image.filetype != macho.MH_BUNDLE:
        faults.append(f"filetype {image.filetype}, not MH_BUNDLE")
    if not image.flags & macho.MH_TWOLEVEL:
        faults.append("names are not two-level (MH_TWOLEVEL unset)")
    exports = image.exports()
    if exports != ["_REALPluginMain"]:
        faults.append(f"exports {exports}, not _REALPluginMain alone")

    wanted = [install for _, install, _, _ in declarations.LIBRARIES]
    loaded = [name for cmd, name in image.dylibs]
    if any(cmd != macho.LC_LOAD_DYLIB for cmd, _ in image.dylibs) or sorted(loaded) != sorted(wanted):
        faults.append(f"loads {loaded}, not LC_LOAD_DYLIB of each of {wanted}")

    binds = image.binds() + image.binds(lazy=True)
    bound = {}
    for address, ordinal, name, _ in binds:
        bound[address] = name
        if not 1 <= ordinal <= len(loaded):
            faults.append(f"{name} is bound to ordinal {ordinal}, not to a library it loads")
        elif name not in library_names.get(loaded[ordinal - 1], ()):
            faults.append(f"{name} is bound to {loaded[ordinal - 1]}, which declares no such call")
    bound_names = set(bound.values())
    for name, n_type, _, n_desc, _ in image.symbols():
        if n_type & N_TYPE == N_UNDF and n_type & N_EXT and name not in bound_names:
            faults.append(f"undefined symbol {name} is never bound (library ordinal {n_desc >> 8})")

    rebases = {}
    for address, kind in image.rebases():
        rebases[address] = kind

    for section in image.sections():
        if section.type not in (macho.S_NON_LAZY_SYMBOL_POINTERS, macho.S_LAZY_SYMBOL_POINTERS):
            continue
        for i, entry in enumerate(image.indirect_symbols(section)):
            slot = section.addr + 4 * i
            where = f"{section.segname},{section.name} slot {i} ({slot:#x})"
            if section.type == macho.S_LAZY_SYMBOL_POINTERS:
                if slot not in bound or slot not in rebases:
                    faults.append(f"{where}: a lazy pointer needs a lazy bind and a rebase")
            elif entry & macho.INDIRECT_SYMBOL_ABS:
                continue  # dyld's own slot, left zero
            elif entry & macho.INDIRECT_SYMBOL_LOCAL:
                if slot not in rebases:
                    faults.append(f"{where}: a local non-lazy pointer is never rebased")
            elif slot not in bound:
                faults.append(f"{where}: a non-lazy pointer is never bound")

    for section in {image.section_at(a) for a, kind in rebases.items()
                    if kind == macho.REBASE_TYPE_TEXT_ABSOLUTE32}:
        if section is None or section.segname != "__TEXT":
            faults.append("a text rebase lies outside the sections of __TEXT")
        elif not section.flags & macho.S_ATTR_LOC_RELOC:
            faults.append(f"__TEXT,{section.name} holds rebases but is not marked S_ATTR_LOC_RELOC")
        elif not image.segments[section.segment_index].maxprot & macho.VM_PROT_WRITE:
            faults.append("__TEXT holds rebases but may never be made writable")

    low = min(seg.vmaddr for seg in image.segments if seg.name != "__PAGEZERO")
    high = max(seg.vmaddr + seg.vmsize for seg in image.segments)
    if low < 0x01000000:
        faults.append(f"linked at {low:#x}: too low to tell addresses from numbers")
        return faults
    for seg in image.segments:
        if seg.name not in ("__TEXT", "__DATA"):
            continue
        want = macho.REBASE_TYPE_TEXT_ABSOLUTE32 if seg.name == "__TEXT" else macho.REBASE_TYPE_POINTER
        step = 1 if seg.name == "__TEXT" else 4
        data = image.data[seg.fileoff: seg.fileoff + seg.filesize]
        # The header and load commands hold link addresses that dyld reads
        # as they are.
        start = 28 + image.sizeofcmds if seg.fileoff == 0 else 0
        for at in range(start, len(data) - 3, step):
            value = struct.unpack_from("<I", data, at)[0]
            address = seg.vmaddr + at
            if not low <= value < high or address in bound:
                continue
            if address not in rebases:
                faults.append(f"{seg.name} word at {address:#x} holds address {value:#x} and is never rebased")
            elif rebases[address] != want:
                faults.append(f"{seg.name} word at {address:#x} is rebased with type {rebases[address]}, not {want}")
    return faults


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    platform_dir, path = argv[1:]
    try:
        faults = check(macho.load(path), declarations.library_names(platform_dir))
    except (macho.MachOError, IndexError, struct.error) as error:
        faults = [f"unreadable: {error}"]
    for fault in faults:
        print(f"{path}: {fault}")
    if faults:
        sys.exit(1)
    print(f"{path}: a Mac bundle, every import bound and every address rebased")


if __name__ == "__main__":
    main(sys.argv)
