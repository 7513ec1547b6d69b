"""A reader of the 32-bit Mach-O files our link makes: header, segments and
sections, the dylibs loaded, the symbol tables, and dyld's compressed
rebase, bind and export information. Anything it does not know it refuses."""

import struct

MH_MAGIC = 0xFEEDFACE
CPU_TYPE_I386 = 7
MH_BUNDLE = 8
MH_TWOLEVEL = 0x80

LC_SEGMENT = 0x1
LC_SYMTAB = 0x2
LC_DYSYMTAB = 0xB
LC_LOAD_DYLIB = 0xC
LC_ID_DYLIB = 0xD
LC_LOAD_WEAK_DYLIB = 0x80000018
LC_REEXPORT_DYLIB = 0x8000001F
LC_DYLD_INFO = 0x22
LC_DYLD_INFO_ONLY = 0x80000022
LC_VERSION_MIN_MACOSX = 0x24
LC_FUNCTION_STARTS = 0x26
LC_DATA_IN_CODE = 0x29
LC_SOURCE_VERSION = 0x2A
LC_UUID = 0x1B

SECTION_TYPE = 0xFF
S_ATTR_LOC_RELOC = 0x100
VM_PROT_WRITE = 0x2
S_NON_LAZY_SYMBOL_POINTERS = 0x6
S_LAZY_SYMBOL_POINTERS = 0x7
S_SYMBOL_STUBS = 0x8
INDIRECT_SYMBOL_LOCAL = 0x80000000
INDIRECT_SYMBOL_ABS = 0x40000000

REBASE_TYPE_POINTER = 1
REBASE_TYPE_TEXT_ABSOLUTE32 = 2


class MachOError(Exception):
    pass


def uleb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def sleb(data, at):
    value, end = uleb(data, at)
    bits = 7 * (end - at)
    if value & (1 << (bits - 1)):
        value -= 1 << bits
    return value, end


def encode_uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


class Section:
    def __init__(self, raw, segment_index, header_offset):
        self.header_offset = header_offset
        (name, seg, self.addr, self.size, self.offset, self.align, self.reloff,
         self.nreloc, self.flags, self.reserved1, self.reserved2) = struct.unpack("<16s16s9I", raw)
        self.name = name.rstrip(b"\0").decode()
        self.segname = seg.rstrip(b"\0").decode()
        self.segment_index = segment_index
        self.type = self.flags & SECTION_TYPE


class Segment:
    def __init__(self, data, at, index):
        (_, _, name, self.vmaddr, self.vmsize, self.fileoff, self.filesize,
         self.maxprot, self.initprot, nsects, self.flags) = struct.unpack_from("<II16s8I", data, at)
        self.name = name.rstrip(b"\0").decode()
        self.index = index
        self.command_offset = at
        self.sections = [Section(data[at + 56 + 68 * i: at + 56 + 68 * (i + 1)], index, at + 56 + 68 * i)
                         for i in range(nsects)]


class MachO:
    """The parsed file. `data` is the file's bytes."""

    KNOWN_COMMANDS = {LC_SEGMENT, LC_SYMTAB, LC_DYSYMTAB, LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB,
                      LC_REEXPORT_DYLIB, LC_ID_DYLIB, LC_DYLD_INFO, LC_DYLD_INFO_ONLY,
                      LC_VERSION_MIN_MACOSX, LC_FUNCTION_STARTS, LC_DATA_IN_CODE,
                      LC_SOURCE_VERSION, LC_UUID}

    def __init__(self, data):
        self.data = bytes(data)
        if len(data) < 28:
            raise MachOError("too short for a Mach-O header")
        (self.magic, self.cputype, self.cpusubtype, self.filetype, self.ncmds,
         self.sizeofcmds, self.flags) = struct.unpack_from("<7I", data, 0)
        if self.magic != MH_MAGIC:
            raise MachOError(f"not a 32-bit little-endian Mach-O file (magic {self.magic:#x})")
        self.segments = []
        self.dylibs = []          # (command, install name), in ordinal order
        self.commands = []        # (command, offset, size)
        self.dyld_info = None     # offset of the LC_DYLD_INFO(_ONLY) command
        self.symtab = None
        self.dysymtab = None
        at = 28
        for _ in range(self.ncmds):
            cmd, size = struct.unpack_from("<II", data, at)
            if cmd not in self.KNOWN_COMMANDS:
                raise MachOError(f"unknown load command {cmd:#x}")
            self.commands.append((cmd, at, size))
            if cmd == LC_SEGMENT:
                self.segments.append(Segment(data, at, len(self.segments)))
            elif cmd in (LC_LOAD_DYLIB, LC_LOAD_WEAK_DYLIB, LC_REEXPORT_DYLIB):
                name_at = struct.unpack_from("<I", data, at + 8)[0]
                name = data[at + name_at: at + size].split(b"\0")[0].decode()
                self.dylibs.append((cmd, name))
            elif cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
                self.dyld_info = at
            elif cmd == LC_SYMTAB:
                self.symtab = struct.unpack_from("<4I", data, at + 8)
            elif cmd == LC_DYSYMTAB:
                self.dysymtab = struct.unpack_from("<18I", data, at + 8)
            at += size

    def sections(self):
        return [s for seg in self.segments for s in seg.sections]

    def section_at(self, address):
        for s in self.sections():
            if s.addr <= address < s.addr + s.size:
                return s
        return None

    def section(self, segname, name):
        for s in self.sections():
            if s.segname == segname and s.name == name:
                return s
        return None

    def info(self):
        """(rebase_off, rebase_size, bind_off, bind_size, weak_off, weak_size,
        lazy_off, lazy_size, export_off, export_size)"""
        if self.dyld_info is None:
            raise MachOError("no LC_DYLD_INFO: only compressed dyld information is read")
        return struct.unpack_from("<10I", self.data, self.dyld_info + 8)

    def word_at(self, address):
        for seg in self.segments:
            if seg.vmaddr <= address and address + 4 <= seg.vmaddr + seg.filesize:
                return struct.unpack_from("<I", self.data, seg.fileoff + address - seg.vmaddr)[0]
        raise MachOError(f"address {address:#x} has no bytes in the file")

    def rebases(self):
        """[(address, type)] from the rebase opcodes."""
        off, size = self.info()[0:2]
        data, at, end = self.data, off, off + size
        out, kind, seg, offset = [], 0, None, 0
        while at < end:
            byte = data[at]
            at += 1
            op, imm = byte & 0xF0, byte & 0x0F
            if op == 0x00:  # DONE
                break
            elif op == 0x10:  # SET_TYPE_IMM
                kind = imm
            elif op == 0x20:  # SET_SEGMENT_AND_OFFSET_ULEB
                seg = self.segments[imm]
                offset, at = uleb(data, at)
            elif op == 0x30:  # ADD_ADDR_ULEB
                step, at = uleb(data, at)
                offset += step
            elif op == 0x40:  # ADD_ADDR_IMM_SCALED
                offset += imm * 4
            elif op in (0x50, 0x60, 0x70, 0x80):
                if op == 0x50:
                    count, skip = imm, 0
                elif op == 0x60:
                    (count, at), skip = uleb(data, at), 0
                elif op == 0x70:
                    count, (skip, at) = 1, uleb(data, at)
                else:
                    count, at = uleb(data, at)
                    skip, at = uleb(data, at)
                for _ in range(count):
                    out.append((seg.vmaddr + offset, kind))
                    offset += 4 + skip
            else:
                raise MachOError(f"unknown rebase opcode {byte:#x}")
        return out

    def binds(self, lazy=False):
        """[(address, library ordinal, symbol name, addend)] from the bind or
        lazy bind opcodes."""
        info = self.info()
        off, size = (info[6], info[7]) if lazy else (info[2], info[3])
        data, at, end = self.data, off, off + size
        out, ordinal, name, addend, seg, offset = [], 0, None, 0, None, 0
        while at < end:
            byte = data[at]
            at += 1
            op, imm = byte & 0xF0, byte & 0x0F
            if op == 0x00:  # DONE: lazy bind streams hold one per symbol
                if not lazy:
                    break
            elif op == 0x10:
                ordinal = imm
            elif op == 0x20:
                ordinal, at = uleb(data, at)
            elif op == 0x30:
                ordinal = imm - 16 if imm else 0
            elif op == 0x40:
                stop = data.index(b"\0", at)
                name, at = data[at:stop].decode(), stop + 1
            elif op == 0x50:
                if imm != 1:
                    raise MachOError(f"bind type {imm} is not a pointer")
            elif op == 0x60:
                addend, at = sleb(data, at)
            elif op == 0x70:
                seg = self.segments[imm]
                offset, at = uleb(data, at)
            elif op == 0x80:
                step, at = uleb(data, at)
                offset = (offset + step) & 0xFFFFFFFF
            elif op in (0x90, 0xA0, 0xB0):
                out.append((seg.vmaddr + offset, ordinal, name, addend))
                offset += 4
                if op == 0xA0:
                    step, at = uleb(data, at)
                    offset = (offset + step) & 0xFFFFFFFF
                elif op == 0xB0:
                    offset += imm * 4
            elif op == 0xC0:
                count, at = uleb(data, at)
                skip, at = uleb(data, at)
                for _ in range(count):
                    out.append((seg.vmaddr + offset, ordinal, name, addend))
                    offset += 4 + skip
            else:
                raise MachOError(f"unknown bind opcode {byte:#x}")
        return out

    def exports(self):
        """The names in the export trie."""
        off, size = self.info()[8:10]
        trie = self.data[off: off + size]
        names = []

        def walk(node, prefix):
            info_size, at = uleb(trie, node)
            if info_size:
                names.append(prefix)
            at += info_size
            count = trie[at]
            at += 1
            for _ in range(count):
                stop = trie.index(b"\0", at)
                edge, at = trie[at:stop].decode(), stop + 1
                child, at = uleb(trie, at)
                walk(child, prefix + edge)

        if size:
            walk(0, "")
        return names

    def symbols(self):
        """[(name, n_type, n_sect, n_desc, n_value)]"""
        symoff, nsyms, stroff, _ = self.symtab
        out = []
        for i in range(nsyms):
            strx, n_type, n_sect, n_desc, n_value = struct.unpack_from("<IBBhI", self.data, symoff + 12 * i)
            name = self.data[stroff + strx:].split(b"\0")[0].decode()
            out.append((name, n_type, n_sect, n_desc & 0xFFFF, n_value))
        return out

    def indirect_symbols(self, section):
        """The indirect symbol table entries of a pointer or stub section."""
        indirectsymoff = self.dysymtab[12]
        stride = section.reserved2 if section.type == S_SYMBOL_STUBS else 4
        count = section.size // stride
        return list(struct.unpack_from(f"<{count}I", self.data, indirectsymoff + 4 * section.reserved1))


def load(path):
    with open(path, "rb") as f:
        return MachO(f.read())
