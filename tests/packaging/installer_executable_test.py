"""The Windows installer as the Windows loader sees it, read with pefile: a 64-bit GUI-subsystem
program with the program's version information and icon, whose manifest asks for no elevation
(so that a user without administrator rights can run it, and Windows does not ask).

Environment: TARNWICK_INSTALLER (the setup program), TARNWICK_ICON_FILE (the program's icon file,
whose pictures the program's icon group holds).
"""

import os
import struct
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
RT_ICON, RT_GROUP_ICON, RT_MANIFEST = 3, 14, 24
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"


def icon_file_pictures(path):
    """The pictures of an icon file, in its order."""
    with open(path, "rb") as file:
        data = file.read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    assert kind == 1, "not an icon file"
    pictures = []
    for index in range(count):
        size, offset = struct.unpack_from("<II", data, 6 + 16 * index + 8)
        pictures.append(data[offset:offset + size])
    return pictures


class InstallerExecutable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(os.environ["TARNWICK_INSTALLER"])

    def resources(self, kind):
        """{id: bytes} of every resource of the type (the first language of each)."""
        found = {}
        for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if entry.id == kind:
                for item in entry.directory.entries:
                    data = item.directory.entries[0].data.struct
                    found[item.id] = self.pe.get_data(data.OffsetToData, data.Size)
        return found

    def test_a_64_bit_windowed_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, IMAGE_FILE_MACHINE_AMD64)
        self.assertTrue(self.pe.is_exe())
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI)

    def test_the_version_information_is_the_programs(self):
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00000001, 0x00020000))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00000001, 0x00020000))
        tables = {}
        translations = []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                tables = {table.LangID: table.entries for table in info.StringTable}
            elif info.Key == b"VarFileInfo":
                translations = [var.entry for var in info.Var]
        self.assertEqual(tables, {b"000004b0": {
            b"CompanyName": b"tarnwick",
            b"FileDescription": b"Tarnwick Setup",
            b"FileVersion": b"0.1.2",
            b"ProductName": b"Tarnwick",
            b"ProductVersion": b"0.1.2",
        }})
        self.assertEqual(translations, [{b"Translation": "0x0000 0x04b0"}])

    def test_the_manifest_asks_for_no_elevation(self):
        manifests = self.resources(RT_MANIFEST)
        self.assertEqual(list(manifests), [1])
        root = ElementTree.fromstring(manifests[1])
        levels = [element.get("level") for element in root.iter(ASM_V3 + "requestedExecutionLevel")]
        self.assertEqual(levels, ["asInvoker"])
        self.assertEqual([element.get("uiAccess") for element in
                          root.iter(ASM_V3 + "requestedExecutionLevel")], ["false"])

    def test_the_icon_is_the_programs(self):
        groups = self.resources(RT_GROUP_ICON)
        self.assertEqual(len(groups), 1)
        group = next(iter(groups.values()))
        _, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual(kind, 1)
        icons = self.resources(RT_ICON)
        # Each group entry (14 bytes) names its picture by the icon resource's id, last.
        pictures = [icons[struct.unpack_from("<H", group, 6 + 14 * index + 12)[0]]
                    for index in range(count)]
        self.assertEqual(pictures, icon_file_pictures(os.environ["TARNWICK_ICON_FILE"]))


if __name__ == "__main__":
    unittest.main()
