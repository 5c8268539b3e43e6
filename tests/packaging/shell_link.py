"""A reader of Windows shortcut files (.lnk, the Shell Link Binary File Format): the target's path,
the string data and the AppUserModelID of the link's property store, as the Start menu reads
them."""

import struct
import uuid

HEADER_SIZE = 0x4C
LINK_CLSID = uuid.UUID("00021401-0000-0000-c000-000000000046")
HAS_ID_LIST, HAS_LINK_INFO = 0x1, 0x2
STRING_FLAGS = (("name", 0x4), ("relative_path", 0x8), ("working_dir", 0x10),
                ("arguments", 0x20), ("icon_location", 0x40))
IS_UNICODE = 0x80
PROPERTY_STORE_SIGNATURE = 0xA0000009
SERIALIZED_STORAGE_VERSION = 0x53505331  # "1SPS"
APP_USER_MODEL_FORMAT = uuid.UUID("9f4c2855-9f79-4b39-a8d0-e1d42de1d5f3")
APP_USER_MODEL_ID = 5
VT_LPWSTR = 0x1F


class ShellLink:
    def __init__(self, data):
        if len(data) < HEADER_SIZE or struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
            raise ValueError("not a shell link: bad header size")
        if uuid.UUID(bytes_le=data[4:20]) != LINK_CLSID:
            raise ValueError("not a shell link: bad class id")
        (self.flags,) = struct.unpack_from("<I", data, 20)
        (self.icon_index,) = struct.unpack_from("<i", data, 56)
        offset = HEADER_SIZE
        if self.flags & HAS_ID_LIST:
            (size,) = struct.unpack_from("<H", data, offset)
            offset += 2 + size
        self.local_base_path = None
        if self.flags & HAS_LINK_INFO:
            (size,) = struct.unpack_from("<I", data, offset)
            self.local_base_path = self._local_base_path(data[offset:offset + size])
            offset += size
        self.strings = {}
        for name, flag in STRING_FLAGS:
            if self.flags & flag:
                (count,) = struct.unpack_from("<H", data, offset)
                offset += 2
                if self.flags & IS_UNICODE:
                    self.strings[name] = data[offset:offset + 2 * count].decode("utf-16-le").rstrip("\0")
                    offset += 2 * count
                else:
                    self.strings[name] = data[offset:offset + count].decode("latin-1").rstrip("\0")
                    offset += count
        self.properties = {}
        while offset + 4 <= len(data):
            (size,) = struct.unpack_from("<I", data, offset)
            if size < 8:
                break  # the terminal block
            (signature,) = struct.unpack_from("<I", data, offset + 4)
            if signature == PROPERTY_STORE_SIGNATURE:
                self._read_property_store(data[offset + 8:offset + size])
            offset += size

    @staticmethod
    def _local_base_path(info):
        header_size, info_flags, _, base_offset = struct.unpack_from("<IIII", info, 4)
        if not info_flags & 1:  # VolumeIDAndLocalBasePath
            return None
        if header_size >= 0x24:
            (unicode_offset,) = struct.unpack_from("<I", info, 28)
            end = unicode_offset
            while info[end:end + 2] != b"\0\0":
                end += 2
            return info[unicode_offset:end].decode("utf-16-le")
        return info[base_offset:info.index(b"\0", base_offset)].decode("latin-1")

    def _read_property_store(self, block):
        offset = 0
        while offset + 4 <= len(block):
            (storage_size,) = struct.unpack_from("<I", block, offset)
            if storage_size == 0:
                break
            version, = struct.unpack_from("<I", block, offset + 4)
            if version != SERIALIZED_STORAGE_VERSION:
                raise ValueError("property store: unknown version")
            format_id = uuid.UUID(bytes_le=block[offset + 8:offset + 24])
            value_offset = offset + 24
            while True:
                (value_size,) = struct.unpack_from("<I", block, value_offset)
                if value_size == 0:
                    break
                prop_id, _, value_type = struct.unpack_from("<IBH", block, value_offset + 4)
                if value_type == VT_LPWSTR:
                    (length,) = struct.unpack_from("<I", block, value_offset + 13)
                    text = block[value_offset + 17:value_offset + 17 + 2 * length]
                    self.properties[(format_id, prop_id)] = text.decode("utf-16-le").rstrip("\0")
                value_offset += value_size
            offset += storage_size

    @property
    def app_user_model_id(self):
        return self.properties.get((APP_USER_MODEL_FORMAT, APP_USER_MODEL_ID))
