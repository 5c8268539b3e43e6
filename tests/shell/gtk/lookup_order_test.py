"""The libraries the dynamic loader searches first (shell/gtk/lookup_order.h) must not change
what any reference resolves to: a library placed first must define no symbol that another
library of the same process defines too. Checked for the program and for WebKit's helper
processes, which get the same libraries first through LD_PRELOAD, over the libraries each one
loads (ldd) and the symbols each library exports (nm).

The software renderer's libraries, searched first in the web processes only, may share with the
web process's libraries what any library may carry a copy of: the vague linkage of C++ (weak and
unique definitions, nm's W, V and u), which the loader merges into one copy, the first it finds.
Any other definition they share would move a reference to another library's code or data."""

import functools
import os
import subprocess
import unittest

PROGRAM = os.environ["TARNWICK_PROGRAM"]
SEARCHED_FIRST = [name for name in os.environ["TARNWICK_SEARCHED_FIRST"].split(":") if name]
HELPERS = os.environ["TARNWICK_WEBKIT_HELPERS"]
RENDERER_FIRST = [path for path in os.environ["TARNWICK_RENDERER_FIRST"].split(":") if path]

# What the linker defines in every shared object, never looked up by a reference.
LINKER_DEFINED = {"_init", "_fini", "_edata", "_end", "__bss_start"}
# nm's letters for weak and unique definitions.
VAGUE = {"W", "V", "u"}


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
def exported_definitions(library):
    """The symbols the library defines for others, without their versions, with nm's kind of
    each definition."""
    out = subprocess.run(["nm", "-D", "--defined-only", library], capture_output=True, text=True,
                         check=True).stdout
    kinds = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 2:
            name = parts[-1].split("@")[0]
            if name not in LINKER_DEFINED:
                kinds[name] = parts[-2]
    return kinds


def exported_symbols(library):
    """The names of the symbols the library defines for others, without their versions."""
    return set(exported_definitions(library))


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


class SoftwareRendererFirst(unittest.TestCase):

    def setUp(self):
        if not RENDERER_FIRST:
            self.skipTest("the build searches none of the software renderer's libraries first "
                          "(a sanitizer build, or no software renderer on this machine)")

    def test_they_share_only_copies_the_loader_merges(self):
        web_process = loaded_libraries(os.path.join(HELPERS, "WebKitWebProcess"))
        for path in RENDERER_FIRST:
            with self.subTest(os.path.basename(path)):
                first = exported_definitions(os.path.realpath(path))
                self.assertTrue(first, "it exports nothing")
                # The libraries it brings with it join the process as well.
                libraries = dict(web_process)
                libraries.update(loaded_libraries(path))
                libraries.pop(os.path.basename(path), None)
                for other, other_path in libraries.items():
                    shared = set(first) & set(exported_definitions(other_path))
                    strong = sorted(name for name in shared if first[name] not in VAGUE)
                    self.assertEqual(strong, [], f"it and {other} both define them")


if __name__ == "__main__":
    unittest.main()
