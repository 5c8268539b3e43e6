"""The linked Windows program as the Windows loader sees it, read with pefile.

Its resources are checked value by value with the same tests as the resource object that
tests/resources reads (tests/resources/windows_resources_test.py), but read from
tarnwick-desktop.exe itself; then its headers: a 64-bit GUI-subsystem program that imports
from Windows' own DLLs only, with the web view's loader library beside it (loaded at run time,
never imported). Environment: TARNWICK_PROGRAM_EXE.
"""

import os
import sys
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
import windows_resources_test as resource_tests  # noqa: E402  (the folder is added just above)

IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2

# The DLLs the program may import: parts of Windows itself. The C and C++ runtimes of the
# compiler, the threads library and the third-party libraries are linked in; the web view's
# loader is loaded at run time from the program's folder.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "dwmapi.dll", "gdi32.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shcore.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "uxtheme.dll", "version.dll", "ws2_32.dll",
}


def program_path():
    return os.environ["TARNWICK_PROGRAM_EXE"]


class ProgramResources(resource_tests.WindowsResources):
    @classmethod
    def load(cls):
        return pefile.PE(program_path())


class ProgramHeaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(program_path(), fast_load=True)
        cls.pe.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                         pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT"]])

    def test_a_64_bit_windowed_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_AMD64)
        self.assertTrue(self.pe.is_exe())
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_imports_only_dlls_of_windows_itself(self):
        imported = [entry.dll.decode("ascii").lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT]
        delayed = [entry.dll.decode("ascii").lower()
                   for entry in getattr(self.pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
        self.assertEqual(delayed, [])
        # What the program cannot run without: sockets for the probe, the window, the launcher.
        self.assertLessEqual({"kernel32.dll", "user32.dll", "ws2_32.dll"}, set(imported))
        self.assertEqual(sorted(set(imported) - SYSTEM_DLLS), [])

    def test_the_web_view_loader_lies_beside_the_program(self):
        loader_path = os.path.join(os.path.dirname(program_path()), "WebView2Loader.dll")
        loader = pefile.PE(loader_path, fast_load=True)
        self.assertTrue(loader.is_dll())
        self.assertEqual(loader.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_AMD64)
        loader.parse_data_directories(
            directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
        exported = {symbol.name for symbol in loader.DIRECTORY_ENTRY_EXPORT.symbols}
        self.assertIn(b"CreateCoreWebView2EnvironmentWithOptions", exported)


if __name__ == "__main__":
    unittest.main()
