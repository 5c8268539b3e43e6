"""The program's Windows resources, read back as the Windows loader sees them.

The resource object that windres compiled from src/resources/program.rc is linked into a tiny
DLL, and pefile reads the DLL's resource directory. Every value here is written out by hand:
the test does not take them from the build.

Environment: RESOURCES_OBJECT (the COFF object), MINGW_LD (x86_64-w64-mingw32-ld).
"""

import os
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
LANGUAGE_EN_US = 1033


def link_resources():
    """Links the resource object into a DLL without code and returns the parsed file."""
    folder = tempfile.mkdtemp(prefix="tarnwick-resources-")
    dll = os.path.join(folder, "resources.dll")
    subprocess.run([os.environ["MINGW_LD"], "--dll", "-e", "0", "-o", dll,
                    os.environ["RESOURCES_OBJECT"]], check=True)
    return pefile.PE(dll)


class WindowsResources(unittest.TestCase):
    @classmethod
    def load(cls):
        """The file whose resources are read; tests/windows reads the linked program instead."""
        return link_resources()

    @classmethod
    def setUpClass(cls):
        cls.pe = cls.load()
        # {type: {id: [(language, bytes)]}}
        cls.resources = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for entry in kind.directory.entries:
                for language in entry.directory.entries:
                    data = cls.pe.get_data(language.data.struct.OffsetToData,
                                           language.data.struct.Size)
                    cls.resources.setdefault(kind.id, {}).setdefault(entry.id, []).append(
                        (language.id, data))

    def resource(self, kind, number):
        versions = self.resources[kind][number]
        self.assertEqual([language for language, _ in versions], [LANGUAGE_EN_US])
        return versions[0][1]

    def test_exactly_the_version_manifest_and_icon_resources_in_english_us(self):
        found = {kind: sorted(ids) for kind, ids in self.resources.items()}
        self.assertEqual(found, {RT_ICON: [1, 2, 3, 4], RT_GROUP_ICON: [32512],
                                 RT_VERSION: [1], RT_MANIFEST: [1]})
        for kind, ids in self.resources.items():
            for number, versions in ids.items():
                with self.subTest(kind=kind, id=number):
                    self.assertEqual([language for language, _ in versions], [LANGUAGE_EN_US])

    def test_version_information_fixed_part(self):
        self.resource(RT_VERSION, 1)
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(fixed.Signature, 0xFEEF04BD)
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00000001, 0x00020000))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS),
                         (0x00000001, 0x00020000))
        self.assertEqual(fixed.FileFlagsMask, 0x3F)
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x40004)  # VOS_NT_WINDOWS32
        self.assertEqual(fixed.FileType, 1)  # VFT_APP
        self.assertEqual(fixed.FileSubtype, 0)

    def test_version_information_strings_and_translation(self):
        blocks = {info.Key: info for info in self.pe.FileInfo[0]}
        self.assertEqual(sorted(blocks), [b"StringFileInfo", b"VarFileInfo"])
        tables = blocks[b"StringFileInfo"].StringTable
        self.assertEqual([table.LangID for table in tables], [b"000004b0"])
        self.assertEqual(list(tables[0].entries.items()), [
            (b"CompanyName", b"tarnwick"),
            (b"FileDescription", b"Tarnwick"),
            (b"FileVersion", b"0.1.2"),
            (b"ProductName", b"Tarnwick"),
            (b"ProductVersion", b"0.1.2"),
        ])
        variables = blocks[b"VarFileInfo"].Var
        self.assertEqual([var.entry for var in variables], [{b"Translation": "0x0000 0x04b0"}])

    def test_manifest_declares_only_the_common_controls_dependency(self):
        root = ElementTree.fromstring(self.resource(RT_MANIFEST, 1))
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(root.tag, ns + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        self.assertEqual([child.tag for child in root.iter()],
                         [ns + "assembly", ns + "dependency", ns + "dependentAssembly",
                          ns + "assemblyIdentity"])
        identity = root.find(f"{ns}dependency/{ns}dependentAssembly/{ns}assemblyIdentity")
        self.assertEqual(identity.attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })

    def test_icon_group_32512_holds_the_four_images_in_order(self):
        group = self.resource(RT_GROUP_ICON, 32512)
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 4))
        self.assertEqual(len(group), 6 + 4 * 14)
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index) for index in range(4)]
        # width, height, colour count, reserved, planes, bits a pixel, bytes, icon id
        expected_bitmap_bytes = {48: 9640, 32: 4264, 16: 1128}
        for (width, height, colours, _, planes, bits, size, number), (side, expected_id) in zip(
                entries, [(0, 1), (48, 2), (32, 3), (16, 4)]):
            with self.subTest(icon=expected_id):
                self.assertEqual((width, height, colours, planes, bits, number),
                                 (side, side, 0, 1, 32, expected_id))
                image = self.resource(RT_ICON, number)
                self.assertEqual(size, len(image))
                if side:
                    self.assertEqual(size, expected_bitmap_bytes[side])

    def test_the_256_image_is_png_truecolour_without_alpha_not_interlaced(self):
        image = self.resource(RT_ICON, 1)
        self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
        length, chunk = struct.unpack_from(">I4s", image, 8)
        self.assertEqual((length, chunk), (13, b"IHDR"))
        width, height, depth, colour_type, compression, filtering, interlace = struct.unpack_from(
            ">IIBBBBB", image, 16)
        self.assertEqual((width, height), (256, 256))
        self.assertEqual((depth, colour_type), (8, 2))  # 8-bit truecolour, no alpha
        self.assertEqual((compression, filtering, interlace), (0, 0, 0))

    def test_the_small_images_are_32_bit_bitmaps_of_double_height_with_a_mask(self):
        for number, side in [(2, 48), (3, 32), (4, 16)]:
            with self.subTest(side=side):
                image = self.resource(RT_ICON, number)
                (header, width, height, planes, bits, compression) = struct.unpack_from(
                    "<IiiHHI", image, 0)
                self.assertEqual((header, width, height, planes, bits, compression),
                                 (40, side, 2 * side, 1, 32, 0))
                mask_stride = (side + 31) // 32 * 4
                self.assertEqual(len(image), 40 + side * side * 4 + mask_stride * side)


if __name__ == "__main__":
    unittest.main()
