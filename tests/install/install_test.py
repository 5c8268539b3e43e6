"""Installing the program as a desktop program: `cmake --install` into a temporary prefix, then
every file checked in place and the desktop entry and AppStream metadata run through their
validators (desktop-file-validate, appstreamcli).

Environment: BUILD_DIR (the configured and built tree), CMAKE (the cmake command).
"""

import configparser
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

IDENTIFIER = "com.tarnwick.tarnwick"
ICON_SIZES = [16, 32, 48, 64, 128, 256]


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="tarnwick install ")
        cls.install = subprocess.run(
            [os.environ["CMAKE"], "--install", os.environ["BUILD_DIR"], "--prefix", cls.prefix],
            capture_output=True, text=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def read_entry(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(self.path("share", "applications", IDENTIFIER + ".desktop"), encoding="utf-8")
        return entry["Desktop Entry"]

    def test_every_file_is_in_place_and_nothing_else(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)
        installed = sorted(os.path.relpath(os.path.join(folder, name), self.prefix)
                           for folder, _, names in os.walk(self.prefix) for name in names)
        expected = sorted(
            ["bin/tarnwick-desktop",
             f"share/applications/{IDENTIFIER}.desktop",
             f"share/metainfo/{IDENTIFIER}.metainfo.xml"]
            + [f"share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png" for n in ICON_SIZES])
        self.assertEqual(installed, expected)
        self.assertTrue(os.access(self.path("bin", "tarnwick-desktop"), os.X_OK))
        for size in ICON_SIZES:
            with self.subTest(size=size):
                icon = self.path("share", "icons", "hicolor", f"{size}x{size}", "apps",
                                 IDENTIFIER + ".png")
                self.assertEqual(png_size(icon), (size, size))

    def test_the_desktop_entry_is_valid_and_names_the_identifier(self):
        entry_path = self.path("share", "applications", IDENTIFIER + ".desktop")
        check = subprocess.run(["desktop-file-validate", entry_path], capture_output=True,
                               text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        self.assertEqual(check.stdout + check.stderr, "")
        entry = self.read_entry()
        self.assertEqual(entry["Type"], "Application")
        self.assertEqual(entry["Name"], "Tarnwick")
        # The icon theme's name and the windows' X class are the identifier (the e2e test reads
        # the class of the running program's window).
        self.assertEqual(entry["Icon"], IDENTIFIER)
        self.assertEqual(entry["StartupWMClass"], IDENTIFIER)
        # The program is started by its installed path, quoted: this prefix has a space in it.
        self.assertEqual(entry["Exec"], '"' + self.path("bin", "tarnwick-desktop") + '"')

    def test_the_appstream_metadata_is_valid_and_launches_the_entry(self):
        metainfo = self.path("share", "metainfo", IDENTIFIER + ".metainfo.xml")
        check = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
        root = ElementTree.parse(metainfo).getroot()
        self.assertEqual(root.findtext("id"), IDENTIFIER)
        self.assertEqual(root.findtext("name"), "Tarnwick")
        self.assertEqual(root.findtext("launchable"), IDENTIFIER + ".desktop")
        self.assertEqual(root.findtext("provides/binary"), "tarnwick-desktop")
        self.assertEqual(root.find("releases/release").get("version"), "0.1.2")


if __name__ == "__main__":
    unittest.main()
