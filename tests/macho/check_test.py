#!/usr/bin/env python3
"""The Mac bundle's check on copies of the bundle with one fault each: every
copy must draw the fault it was given, and the bundle itself none.

    check_test.py tools-dir platform-dir bundle-binary"""

import struct
import sys


def main(argv):
    tools, platform, path = argv[1:]
    sys.path.insert(0, tools)
    import check_bundle
    import declarations
    import macho

    names = declarations.library_names(platform)
    with open(path, "rb") as f:
        good = f.read()
    image = macho.MachO(good)

    def put(data, at, value):
        struct.pack_into("<I", data, at, value)

    def rename(data, old, new):
        at = data.index(old.encode() + b"\0", image.info()[6])
        data[at:at + len(new)] = new.encode()

    def dylib_name(data):
        cmd, at, size = next(c for c in image.commands if c[0] == macho.LC_LOAD_DYLIB)
        name_at = at + struct.unpack_from("<I", data, at + 8)[0]
        data[name_at:name_at + 4] = b"/opt"

    def loc_reloc(data):
        stubs = image.section("__TEXT", "__stubs")
        put(data, stubs.header_offset + 56, stubs.flags & ~macho.S_ATTR_LOC_RELOC)

    cases = [
        ("not a bundle", lambda d: put(d, 12, 6), "filetype 6, not MH_BUNDLE"),
        ("not i386", lambda d: put(d, 4, 18), "cputype 18, not i386"),
        ("flat namespace", lambda d: put(d, 24, image.flags & ~macho.MH_TWOLEVEL), "not two-level"),
        ("another library", dylib_name, "not LC_LOAD_DYLIB of each of"),
        ("an undeclared import", lambda d: rename(d, "_strlen", "_strlem"),
         "_strlem is bound to /usr/lib/libSystem.B.dylib, which declares no such call"),
        ("an import from the wrong library", lambda d: rename(d, "_snprintf", "_CFRetain"),
         "_CFRetain is bound to /usr/lib/libSystem.B.dylib, which declares no such call"),
        ("stubs dyld keeps read-only", loc_reloc, "is not marked S_ATTR_LOC_RELOC"),
    ]
    failures = []
    if check_bundle.check(image, names):
        failures.append(f"the bundle itself draws faults: {check_bundle.check(image, names)}")
    for label, change, expected in cases:
        data = bytearray(good)
        change(data)
        faults = check_bundle.check(macho.MachO(data), names)
        if not any(expected in fault for fault in faults):
            failures.append(f"{label}: no fault saying '{expected}' among {faults}")
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv)
