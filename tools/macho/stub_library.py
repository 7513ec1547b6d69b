#!/usr/bin/env python3
"""Writes the assembly of a stub library for the Mac bundle's link: one
global label for each call the plugin declares from that library, under the
library's real install name, so that the linker binds each import two-level
to the library the Mac loads it from. The stubs are never run.

    stub_library.py platform-dir library-short-name output.s"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import declarations  # noqa: E402


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    platform_dir, short_name, output = argv[1:]
    libraries = {short: install for short, install, _, _ in declarations.LIBRARIES}
    if short_name not in libraries:
        sys.exit(f"no library {short_name}: one of {', '.join(libraries)}")
    names = sorted(declarations.library_names(platform_dir)[libraries[short_name]])
    with open(output, "w") as f:
        f.write(f"# {libraries[short_name]}: the names the plugin imports from it\n.text\n")
        for name in names:
            f.write(f".globl {name}\n{name}:\n  ret\n")


if __name__ == "__main__":
    main(sys.argv)
