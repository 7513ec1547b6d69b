#!/usr/bin/env python3
"""Adds the rebase entries LLVM's older Mach-O linker leaves out of an i386
image: its symbol stubs ("jmp *lazy_pointer") and the head of its stub helper
("push $cache; jmp *binder_pointer") hold absolute addresses in __TEXT, which
dyld must slide once the image is loaded anywhere but its link address. The
entries (REBASE_TYPE_TEXT_ABSOLUTE32) go at the end of the rebase opcodes,
and the rest of __LINKEDIT moves down to make room. The sections that hold
them are marked S_ATTR_LOC_RELOC, as Apple's linker marks sections with text
relocations: dyld makes __TEXT writable while it rebases only for those.

    add_text_rebases.py linked-image fixed-image

Entries already present are not added again; code of any other shape in
those sections is refused."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import macho  # noqa: E402


def stub_operands(image):
    """The addresses of the absolute words in __stubs and __stub_helper."""
    words = []
    text = image.data
    for section in image.sections():
        if section.type == macho.S_SYMBOL_STUBS:
            if section.reserved2 != 6:
                raise macho.MachOError(f"stubs of {section.reserved2} bytes, not i386's 6")
            for at in range(section.offset, section.offset + section.size, 6):
                if text[at:at + 2] != b"\xff\x25":
                    raise macho.MachOError(f"stub at {at:#x} is not jmp *address")
                words.append(section.addr + at - section.offset + 2)
    helper = image.section("__TEXT", "__stub_helper")
    if helper:
        at = helper.offset
        if text[at] != 0x68 or text[at + 5:at + 7] != b"\xff\x25":
            raise macho.MachOError("stub helper does not start with push $cache; jmp *binder")
        words += [helper.addr + 1, helper.addr + 7]
    return words


def rebase_opcodes(image, addresses):
    text_segment = image.segments[0]
    if text_segment.name != "__TEXT":
        raise macho.MachOError("the first segment is not __TEXT")
    out = bytearray([0x10 | macho.REBASE_TYPE_TEXT_ABSOLUTE32])
    for address in sorted(addresses):
        out.append(0x20 | text_segment.index)  # SET_SEGMENT_AND_OFFSET_ULEB
        out += macho.encode_uleb(address - text_segment.vmaddr)
        out.append(0x51)  # DO_REBASE_IMM_TIMES 1
    return bytes(out)


def fix(data):
    image = macho.MachO(data)
    have = {address for address, _ in image.rebases()}
    missing = [a for a in stub_operands(image) if a not in have]
    out = bytearray(image.data)
    for section in {image.section_at(a) for a in stub_operands(image)}:
        struct.pack_into("<I", out, section.header_offset + 56, section.flags | macho.S_ATTR_LOC_RELOC)
    if not missing:
        return bytes(out)
    info = list(image.info())
    rebase_off, rebase_size = info[0], info[1]
    old = image.data[rebase_off:rebase_off + rebase_size]
    body = old.rstrip(b"\0")  # the stream ends in DONE and zero padding
    new = body + rebase_opcodes(image, missing) + b"\0"
    new += b"\0" * (-len(new) % 4)
    grow = len(new) - len(old)
    if grow <= 0:
        new, grow = new + b"\0" * -grow, 0
    end = rebase_off + rebase_size
    out = bytearray(out[:rebase_off] + new + out[end:])

    def moved(offset):
        return offset + grow if offset >= end and offset else offset

    # Every file offset past the old rebase information moves down.
    info[1] = len(new)
    for i in (2, 4, 6, 8):
        info[i] = moved(info[i])
    struct.pack_into("<10I", out, image.dyld_info + 8, *info)
    for cmd, at, _ in image.commands:
        if cmd == macho.LC_SYMTAB:
            symoff, nsyms, stroff, strsize = struct.unpack_from("<4I", out, at + 8)
            struct.pack_into("<4I", out, at + 8, moved(symoff), nsyms, moved(stroff), strsize)
        elif cmd == macho.LC_DYSYMTAB:
            fields = list(struct.unpack_from("<18I", out, at + 8))
            for i in (6, 8, 10, 12, 14, 16):  # tocoff modtaboff extrefsymoff indirectsymoff extreloff locreloff
                fields[i] = moved(fields[i])
            struct.pack_into("<18I", out, at + 8, *fields)
        elif cmd in (macho.LC_FUNCTION_STARTS, macho.LC_DATA_IN_CODE):
            dataoff, datasize = struct.unpack_from("<II", out, at + 8)
            struct.pack_into("<II", out, at + 8, moved(dataoff), datasize)
    linkedit = [s for s in image.segments if s.name == "__LINKEDIT"]
    if len(linkedit) != 1 or not linkedit[0].fileoff <= rebase_off < linkedit[0].fileoff + linkedit[0].filesize:
        raise macho.MachOError("the rebase information is not in __LINKEDIT")
    seg = linkedit[0]
    filesize = seg.filesize + grow
    vmsize = max(seg.vmsize, (filesize + 0xFFF) & ~0xFFF)
    struct.pack_into("<II", out, seg.command_offset + 28, vmsize, seg.fileoff)
    struct.pack_into("<I", out, seg.command_offset + 36, filesize)
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    with open(argv[1], "rb") as f:
        data = f.read()
    try:
        fixed = fix(data)
    except macho.MachOError as error:
        sys.exit(f"{argv[1]}: {error}")
    with open(argv[2], "wb") as f:
        f.write(fixed)
    os.chmod(argv[2], 0o755)


if __name__ == "__main__":
    main(sys.argv)
