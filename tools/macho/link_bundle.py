#!/usr/bin/env python3
"""Links the Mac bundle with LLVM's older Mach-O linker and adds the rebase
entries it leaves out (add_text_rebases.py). The linker leaves the padding
between some constants uninitialised; glibc's MALLOC_PERTURB_ set to 255
makes its fresh allocations zero, so the output is the same from one link to
the next.

    link_bundle.py link-file unfixed-output output

The link file, which the build writes, names the linker, the image base, and
the objects and libraries, one a line; the suite links again from it to see
that the output does not change."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import add_text_rebases  # noqa: E402


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    link_file, unfixed, output = argv[1:]
    with open(link_file) as f:
        linker, image_base, *inputs = f.read().split("\n")
    command = [linker, "-arch", "i386", "-bundle", "-macosx_version_min", "10.6",
               "-sdk_version", "10.6", "-image_base", image_base,
               "-exported_symbol", "_REALPluginMain", "-o", unfixed] + [i for i in inputs if i]
    environment = dict(os.environ, MALLOC_PERTURB_="255")
    subprocess.run(command, env=environment, check=True)
    add_text_rebases.main(["add_text_rebases.py", unfixed, output])


if __name__ == "__main__":
    main(sys.argv)
