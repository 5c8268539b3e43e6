"""The libraries the dynamic loader searches first (shell/gtk/lookup_order.h) must not change
what any reference resolves to: a library placed first must define no symbol that another
library of the same process defines too. Checked for the program and for WebKit's helper
processes, which get the same libraries first through LD_PRELOAD, over the libraries each one
loads (ldd) and the symbols each library exports (nm)."""

import functools
import os
import subprocess
import unittest

PROGRAM = os.environ["TARNWICK_PROGRAM"]
SEARCHED_FIRST = [name for name in os.environ["TARNWICK_SEARCHED_FIRST"].split(":") if name]
HELPERS = os.environ["TARNWICK_WEBKIT_HELPERS"]

# What the linker defines in every shared object, never looked up by a reference.
LINKER_DEFINED = {"_init", "_fini", "_edata", "_end", "__bss_start"}


def loaded_libraries(executable):
    """The paths of the libraries the executable loads, by file name."""
    out = subprocess.run(["ldd", executable], capture_output=True, text=True, check=True).stdout
    libraries = {}
    for line in out.splitlines():
        parts = line.split()
        if "=>" in parts and len(parts) > parts.index("=>") + 1:
            path = parts[parts.index("=>") + 1]
            if path.startswith("/"):
                libraries[os.path.basename(path)] = os.path.realpath(path)
    return libraries


@functools.cache
def exported_symbols(library):
    """The names of the symbols the library defines for others, without their versions."""
    out = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True,
                         check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if parts:
            names.add(parts[-1].split("@")[0])
    return names - LINKER_DEFINED


def needed_libraries(executable):
    out = subprocess.run(["readelf", "-d", executable], capture_output=True, text=True,
                         check=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines()
            if "(NEEDED)" in line]


class LookupOrder(unittest.TestCase):

    def setUp(self):
        if not SEARCHED_FIRST:
            self.skipTest("the build searches no library first (a sanitizer build, or none of "
                          "the libraries is on this machine)")

    def test_the_program_needs_the_libraries_searched_first_before_any_other(self):
        self.assertEqual(needed_libraries(PROGRAM)[:len(SEARCHED_FIRST)], SEARCHED_FIRST)

    def test_no_library_searched_first_defines_what_another_library_defines(self):
        for executable in (PROGRAM, os.path.join(HELPERS, "WebKitWebProcess"),
                           os.path.join(HELPERS, "WebKitNetworkProcess")):
            with self.subTest(os.path.basename(executable)):
                libraries = loaded_libraries(executable)
                for name in SEARCHED_FIRST:
                    self.assertIn(name, libraries, "the process does not load it")
                symbols = {name: exported_symbols(path) for name, path in libraries.items()}
                for first in SEARCHED_FIRST:
                    for other, defined in symbols.items():
                        if other == first:
                            continue
                        shared = sorted(symbols[first] & defined)
                        self.assertEqual(shared, [], f"{first} and {other} both define them")


if __name__ == "__main__":
    unittest.main()
