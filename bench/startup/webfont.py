"""A small web font made at run time, so that the application page loads real font files from
its own server without shipping or downloading one.

make_font(family, weight) returns a TrueType font covering printable ASCII (U+0020 to U+007E)
wrapped as WOFF 1.0 (each table compressed with zlib). The glyphs are plain geometric shapes: a
frame with a counter for most characters, a solid block for some, each with its own advance
width, so text set in the font has real outlines for the web process to parse, shape and
rasterise. A heavier weight draws thicker strokes. Python 3 standard library only.

Each table is laid out as the OpenType font format has it (sfnt version 1.0, "glyf" outlines,
"cmap" format 4, "OS/2" version 4, "post" version 3); WOFF 1.0 is the W3C recommendation.
"""

import struct
import zlib

UNITS_PER_EM = 1000
ASCENDER = 800
DESCENDER = -200
CAP_HEIGHT = 700
X_HEIGHT = 500
FIRST_CODE = 0x20
LAST_CODE = 0x7E


def _checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(f">{len(data) // 4}I", data)) & 0xFFFFFFFF


def _rectangle(x0, y0, x1, y1, clockwise):
    """The four corners of a rectangle as on-curve points. TrueType fills the area to the right
    of a contour's direction: an outer contour runs clockwise, a counter inside it the other way."""
    points = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    return points if clockwise else list(reversed(points))


def _glyph_contours(code, stroke):
    """The contours and advance width of one character: heights follow the character's kind
    (capitals and digits, lower case, punctuation), widths vary from one character to the next."""
    char = chr(code)
    advance = 420 + (code * 37) % 260
    if char == " ":
        return [], 260
    if char.isupper() or char.isdigit():
        bottom, top = 0, CAP_HEIGHT
    elif char in "gjpqy":
        bottom, top = DESCENDER + 20, X_HEIGHT
    elif char.islower():
        bottom, top = 0, X_HEIGHT if char not in "bdfhklt" else CAP_HEIGHT + 20
    else:
        bottom, top = 100, 420
        advance = 300 + (code * 13) % 120
    left, right = 60, advance - 60
    outer = _rectangle(left, bottom, right, top, clockwise=True)
    inner_width = right - left - 2 * stroke
    inner_height = top - bottom - 2 * stroke
    if code % 3 == 0 or inner_width < 40 or inner_height < 40:
        return [outer], advance
    counter = _rectangle(left + stroke, bottom + stroke, right - stroke, top - stroke,
                         clockwise=False)
    return [outer, counter], advance


def _glyph_data(contours):
    """One simple glyph of the "glyf" table: its bounds, the end point of each contour, no
    instructions, one flag per point (on the curve, coordinates as 16-bit deltas)."""
    if not contours:
        return b"", (0, 0, 0, 0), 0
    points = [point for contour in contours for point in contour]
    xs, ys = [x for x, _ in points], [y for _, y in points]
    bounds = (min(xs), min(ys), max(xs), max(ys))
    ends, total = [], 0
    for contour in contours:
        total += len(contour)
        ends.append(total - 1)
    data = struct.pack(">h4h", len(contours), *bounds)
    data += struct.pack(f">{len(ends)}H", *ends)
    data += struct.pack(">H", 0)
    data += bytes([0x01]) * len(points)
    previous = 0
    for x in xs:
        data += struct.pack(">h", x - previous)
        previous = x
    previous = 0
    for y in ys:
        data += struct.pack(">h", y - previous)
        previous = y
    return data + b"\0" * (-len(data) % 4), bounds, len(points)


def _name_table(family, subfamily):
    strings = {1: family, 2: subfamily, 3: f"{family} {subfamily} benchmark",
               4: f"{family} {subfamily}", 5: "Version 1.000",
               6: f"{family}-{subfamily}".replace(" ", "")}
    records, storage = b"", b""
    for name_id, text in sorted(strings.items()):
        encoded = text.encode("utf-16-be")
        records += struct.pack(">6H", 3, 1, 0x409, name_id, len(encoded), len(storage))
        storage += encoded
    header = struct.pack(">3H", 0, len(strings), 6 + len(records))
    return header + records + storage


def _cmap_table(first_glyph):
    """A format 4 subtable (Windows, Unicode BMP) mapping FIRST_CODE..LAST_CODE to consecutive
    glyphs from first_glyph, plus the closing 0xFFFF segment."""
    seg_count = 2
    search_range = 4
    subtable_body = struct.pack(">2H", LAST_CODE, 0xFFFF) + struct.pack(">H", 0)
    subtable_body += struct.pack(">2H", FIRST_CODE, 0xFFFF)
    subtable_body += struct.pack(">2H", (first_glyph - FIRST_CODE) & 0xFFFF, 1)
    subtable_body += struct.pack(">2H", 0, 0)
    length = 14 + len(subtable_body)
    subtable = struct.pack(">7H", 4, length, 0, seg_count * 2, search_range, 1,
                           seg_count * 2 - search_range) + subtable_body
    return struct.pack(">2H", 0, 1) + struct.pack(">2HI", 3, 1, 12) + subtable


def _sfnt(tables):
    """The font file: the offset table, the table records sorted by tag, the tables padded to
    four bytes, and the whole-file checksum written into "head"."""
    tags = sorted(tables)
    count = len(tags)
    entry_selector = count.bit_length() - 1
    search_range = 16 * (1 << entry_selector)
    header = struct.pack(">I4H", 0x00010000, count, search_range, entry_selector,
                         count * 16 - search_range)
    offset = len(header) + 16 * count
    records, body = b"", b""
    for tag in tags:
        data = tables[tag]
        records += struct.pack(">4s3I", tag, _checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = bytearray(header + records + body)
    head_offset = offset + sum(len(tables[t]) + (-len(tables[t]) % 4)
                               for t in tags[:tags.index(b"head")])
    adjustment = (0xB1B0AFBA - _checksum(bytes(font))) & 0xFFFFFFFF
    font[head_offset + 8:head_offset + 12] = struct.pack(">I", adjustment)
    return bytes(font)


def make_truetype(family, weight):
    stroke = 70 if weight < 600 else 130
    subfamily = "Regular" if weight < 600 else "Bold"
    # Glyph 0 is .notdef (an empty frame); then one glyph per character from FIRST_CODE on.
    glyphs = [([_rectangle(50, 0, 450, CAP_HEIGHT, True),
                _rectangle(100, 50, 400, CAP_HEIGHT - 50, False)], 500)]
    glyphs += [_glyph_contours(code, stroke) for code in range(FIRST_CODE, LAST_CODE + 1)]

    glyf, loca, hmtx = b"", [], b""
    glyph_bounds, max_points, max_contours = [], 0, 0
    for contours, advance in glyphs:
        data, bounds, points = _glyph_data(contours)
        loca.append(len(glyf))
        glyf += data
        hmtx += struct.pack(">Hh", advance, bounds[0])
        glyph_bounds.append(bounds)
        max_points = max(max_points, points)
        max_contours = max(max_contours, len(contours))
    loca.append(len(glyf))
    drawn = [bounds for (contours, _), bounds in zip(glyphs, glyph_bounds) if contours]
    x_min = min(b[0] for b in drawn)
    y_min = min(b[1] for b in drawn)
    x_max = max(b[2] for b in drawn)
    y_max = max(b[3] for b in drawn)
    advances = [advance for _, advance in glyphs]
    count = len(glyphs)

    head = struct.pack(">2I2IHH2q4h3H2h", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                       UNITS_PER_EM, 0, 0, x_min, y_min, x_max, y_max,
                       1 if weight >= 600 else 0, 8, 2, 1, 0)
    right_bearings = [advance - bounds[2]
                      for (contours, advance), bounds in zip(glyphs, glyph_bounds) if contours]
    hhea = struct.pack(">I3hH3h3h4hhH", 0x00010000, ASCENDER, DESCENDER, 0, max(advances),
                       x_min, min(right_bearings), x_max, 1, 0, 0, 0, 0, 0, 0, 0, count)
    maxp = struct.pack(">I14H", 0x00010000, count, max_points, max_contours, 0, 0, 2, 0, 0, 0, 0,
                       0, 0, 0, 0)
    os2 = struct.pack(">H h 3H 10h h 10s 4I 4s 3H 3h 2H 2I 2h 3H", 4,
                      sum(advances) // count, weight, 5, 0,
                      650, 700, 0, 140, 650, 700, 0, 480, 50, 250, 0,
                      bytes([2, 11, 6 if weight < 600 else 8, 3, 2, 2, 2, 2, 2, 4]),
                      1, 0, 0, 0, b"TWKB",
                      0x0020 if weight >= 600 else 0x0040, FIRST_CODE, LAST_CODE,
                      ASCENDER, DESCENDER, 0, ASCENDER, -DESCENDER, 1, 0,
                      X_HEIGHT, CAP_HEIGHT, 0, 0x20, 1)
    post = struct.pack(">IihhI4I", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {
        b"OS/2": os2,
        b"cmap": _cmap_table(first_glyph=1),
        b"glyf": glyf,
        b"head": head,
        b"hhea": hhea,
        b"hmtx": hmtx,
        b"loca": struct.pack(f">{len(loca)}I", *loca),
        b"maxp": maxp,
        b"name": _name_table(family, subfamily),
        b"post": post,
    }
    return _sfnt(tables)


def woff_from_sfnt(sfnt):
    """Wraps a TrueType font as WOFF 1.0: the same tables, each compressed with zlib where that
    makes it smaller, behind a 44-byte header and a 20-byte directory entry per table."""
    count = struct.unpack(">H", sfnt[4:6])[0]
    entries = []
    for index in range(count):
        record = sfnt[12 + 16 * index:28 + 16 * index]
        tag, checksum, offset, length = struct.unpack(">4s3I", record)
        data = sfnt[offset:offset + length]
        compressed = zlib.compress(data, 9)
        entries.append((tag, checksum, length, compressed if len(compressed) < length else data))
    offset = 44 + 20 * count
    directory, body = b"", b""
    for tag, checksum, length, data in entries:
        directory += struct.pack(">4s4I", tag, offset + len(body), len(data), length, checksum)
        body += data + b"\0" * (-len(data) % 4)
    total = 44 + len(directory) + len(body)
    header = struct.pack(">4sIIHHI2H5I", b"wOFF", 0x00010000, total, count, 0, len(sfnt), 1, 0,
                         0, 0, 0, 0, 0)
    return header + directory + body


def make_font(family, weight):
    return woff_from_sfnt(make_truetype(family, weight))
