#!/usr/bin/env python3
"""Lays out the installation's achievements/ folder: the definitions and their icons.

    python3 tools/achievements.py DEST

DEST receives assets/achievements/achievements.json and one PNG per icon that it names, drawn
here from the definition's condition: the colour tells the fact (chapter, team level, members,
play time, lineup), the number its value.
"""
import json
import math
import os
import shutil
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFINITIONS = os.path.join(ROOT, "assets", "achievements", "achievements.json")
SIZE = 96
SAMPLES = 3  # per pixel and axis

COLOURS = {
    "saved": (224, 164, 36),
    "chapter": (49, 115, 230),
    "level": (38, 156, 86),
    "members": (226, 106, 38),
    "play_hours": (136, 78, 198),
    "has_unit": (28, 146, 160),
    "all": (214, 60, 240),
}

# 3x5 digits and the hour mark, rows top to bottom.
GLYPHS = {
    "0": ["111", "101", "101", "101", "111"], "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"], "3": ["111", "001", "011", "001", "111"],
    "4": ["101", "101", "111", "001", "001"], "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"], "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"], "9": ["111", "101", "111", "001", "111"],
    "h": ["100", "100", "111", "101", "101"],
}


def png(width, height, rgba):
    """An 8-bit RGBA PNG of the rows in rgba (bytes, top to bottom)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    stride = width * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def fact_of(condition):
    """The fact a condition is about ("all" or "any" for a combination) and its value."""
    for combination in ("all", "any"):
        if combination in condition:
            return "all", None
    return condition.get("field", ""), condition.get("value")


def label_of(field, value):
    if value is None or field == "saved":
        return ""
    number = ("%g" % value).replace(".", "")
    return number + ("h" if field == "play_hours" else "")


def star_polygon(cx, cy, outer, inner):
    """The ten corners of a five-pointed star around (cx, cy), pointing up."""
    corners = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        angle = math.pi * i / 5
        corners.append((cx + r * math.sin(angle), cy - r * math.cos(angle)))
    return corners


def inside(x, y, polygon):
    """Even-odd test of (x, y) against a closed polygon."""
    result = False
    j = len(polygon) - 1
    for i, (xi, yi) in enumerate(polygon):
        xj, yj = polygon[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def glyph_cover(x, y, label, top, height):
    """Whether (x, y) falls on the label's pixels, drawn centred, height units tall."""
    if not label:
        return False
    cell = min(height / 5.0, SIZE * 0.76 / (len(label) * 4 - 1))
    top += (height - 5 * cell) / 2.0
    height = 5 * cell
    width = (len(label) * 4 - 1) * cell
    left = (SIZE - width) / 2.0
    if y < top or y >= top + height or x < left or x >= left + width:
        return False
    column = int((x - left) / cell)
    row = int((y - top) / cell)
    glyph, dot = divmod(column, 4)
    if dot == 3:
        return False
    return GLYPHS[label[glyph]][row][dot] == "1"


def mark_cover(x, y, field):
    """A small mark under the number that tells the fact apart also without colour."""
    cx, cy = SIZE / 2.0, SIZE * 0.8
    if field == "chapter":  # an open book
        return abs(y - cy) < 5 and 3 < abs(x - cx) < 14
    if field == "level":  # an arrow up
        return abs(x - cx) < 12 and cy - 5 + abs(x - cx) * 0.5 < y < cy + 1 + abs(x - cx) * 0.5
    if field == "members":  # three heads
        return any(math.hypot(x - (cx + d), y - cy) < 4.2 for d in (-11, 0, 11))
    if field == "play_hours":  # a clock
        r = math.hypot(x - cx, y - cy)
        return 4.5 < r < 7 or (abs(x - cx) < 1.2 and cy - 5 < y <= cy) or (abs(y - cy) < 1.2 and cx <= x < cx + 4)
    if field == "has_unit":  # a ball
        return math.hypot(x - cx, y - cy) < 6.5
    return False


def draw(field, value):
    base = COLOURS.get(field, (120, 120, 120))
    label = label_of(field, value)
    pixels = bytearray(SIZE * SIZE * 4)
    step = 1.0 / SAMPLES
    radius = SIZE * 0.2
    star = star_polygon(SIZE / 2.0, SIZE * 0.53, SIZE * 0.36, SIZE * 0.15)
    for py in range(SIZE):
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x, y = px + (sx + 0.5) * step, py + (sy + 0.5) * step
                    # Rounded square: distance outside the inner rectangle.
                    qx = max(abs(x - SIZE / 2.0) - (SIZE / 2.0 - radius), 0.0)
                    qy = max(abs(y - SIZE / 2.0) - (SIZE / 2.0 - radius), 0.0)
                    edge = math.hypot(qx, qy)
                    if edge > radius:
                        continue
                    shade = 1.15 - 0.45 * (y / SIZE)
                    colour = [min(255.0, c * shade) for c in base]
                    if edge > radius - SIZE * 0.045:  # the rim
                        colour = [c * 0.55 for c in base]
                    if label:
                        on = glyph_cover(x, y, label, SIZE * 0.2, SIZE * 0.45)
                        shadow = glyph_cover(x - 2, y - 2, label, SIZE * 0.2, SIZE * 0.45)
                        if field != "all":
                            on = on or mark_cover(x, y, field)
                            shadow = shadow or mark_cover(x - 2, y - 2, field)
                    else:
                        on = inside(x, y, star)
                        shadow = inside(x - 2, y - 2, star)
                    if on:
                        colour = [255.0, 255.0, 255.0]
                    elif shadow:
                        colour = [c * 0.5 for c in colour]
                    for i in range(3):
                        acc[i] += colour[i]
                    acc[3] += 255.0
            n = SAMPLES * SAMPLES
            at = (py * SIZE + px) * 4
            if acc[3] > 0:
                covered = acc[3] / 255.0
                for i in range(3):
                    pixels[at + i] = int(round(acc[i] / covered))
            pixels[at + 3] = int(round(acc[3] / n))
    return png(SIZE, SIZE, bytes(pixels))


def lay_out(dest):
    """Writes the definitions and their icons into dest (created when needed)."""
    with open(DEFINITIONS, encoding="utf-8") as f:
        definitions = json.load(f)["achievements"]
    os.makedirs(dest, exist_ok=True)
    shutil.copyfile(DEFINITIONS, os.path.join(dest, "achievements.json"))
    for definition in definitions:
        icon = definition.get("icon", "")
        if not icon:
            continue
        if os.path.basename(icon) != icon or not icon.endswith(".png"):
            raise ValueError("%s: the icon %r must be a .png file name" % (definition.get("id"), icon))
        field, value = fact_of(definition.get("condition", {}))
        with open(os.path.join(dest, icon), "wb") as f:
            f.write(draw(field, value))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print("usage: tools/achievements.py DEST", file=sys.stderr)
        sys.exit(2)
    lay_out(sys.argv[1])
