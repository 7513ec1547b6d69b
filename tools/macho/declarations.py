"""The names the plugin may import on a Mac, by library, read from the
declarations in src/platform/: the File Manager's calls come from
CoreServices, CoreFoundation's from CoreFoundation, the C library's from
libSystem (with dyld's lazy binder, which every image with lazy stubs uses)."""

import os
import re

# (short name, install name, headers declaring its calls, names it adds)
LIBRARIES = [
    ("CoreServices", "/System/Library/Frameworks/CoreServices.framework/Versions/A/CoreServices",
     ["file_manager.h"], []),
    ("CoreFoundation", "/System/Library/Frameworks/CoreFoundation.framework/Versions/A/CoreFoundation",
     ["core_foundation.h"], []),
    ("libSystem", "/usr/lib/libSystem.B.dylib",
     ["c_memory.h", "c_string.h", "c_format.h"], ["dyld_stub_binder"]),
]

# A platform call: "MAC_EXPORT <type> Name(". A C library call, inside the
# header's extern "C" block: "<type> name(" at the start of a line.
_PLATFORM_CALL = re.compile(r"^MAC_EXPORT\b[^(;]*?\b(\w+)\s*\(", re.M)
_C_CALL = re.compile(r"^(?!extern\b|#)[A-Za-z_][\w \t*]*?\b(\w+)\s*\(", re.M)


def declared_names(platform_dir, header):
    with open(os.path.join(platform_dir, header)) as f:
        text = f.read()
    pattern = _C_CALL if header.startswith("c_") else _PLATFORM_CALL
    names = pattern.findall(text)
    if not names:
        raise SystemExit(f"{header}: no declarations found")
    return names


def library_names(platform_dir):
    """{install name: set of symbol names as the linker sees them}. C names
    take a leading underscore on Darwin; dyld's binder is named without one."""
    result = {}
    for _, install_name, headers, extra in LIBRARIES:
        names = set(extra)
        for header in headers:
            names.update("_" + name for name in declared_names(platform_dir, header))
        result[install_name] = names
    return result
