#!/usr/bin/env python3
"""check_shot.py OPENGL_HOME OPENGL_SETTINGS SOFTWARE_HOME SOFTWARE_SETTINGS

Frames the launcher saved (BMP) under wine. Each must be the launcher's 1040x640 frame with
text on it drawn in the embedded Rubik faces: antialiased glyphs taller than the 13-pixel
bitmap font that Dear ImGui falls back to. The two pages must differ, and the two renderers
must draw each page alike.
"""
import struct
import sys


def load_bmp(path):
    data = open(path, "rb").read()
    if data[:2] != b"BM":
        raise SystemExit(f"{path}: not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    if bpp not in (24, 32):
        raise SystemExit(f"{path}: {bpp} bits per pixel")
    step = bpp // 8
    pitch = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row = y if height < 0 else abs(height) - 1 - y
        at = offset + row * pitch
        rows.append([(data[at + x * step + 2], data[at + x * step + 1], data[at + x * step])
                     for x in range(width)])
    return width, abs(height), rows


def background(rows):
    counts = {}
    for row in rows[::8]:
        for p in row[::8]:
            counts[p] = counts.get(p, 0) + 1
    return max(counts, key=counts.get)


def text_stats(rows, bg):
    """Ink pixels, pixels in between (antialiasing), and the tallest run of rows with ink."""
    ink = partial = 0
    tallest = run = 0
    for row in rows:
        row_ink = 0
        for p in row:
            d = abs(p[0] - bg[0]) + abs(p[1] - bg[1]) + abs(p[2] - bg[2])
            if d > 96:
                ink += 1
                row_ink += 1
            elif d > 16:
                partial += 1
        run = run + 1 if row_ink else 0
        tallest = max(tallest, run)
    return ink, partial, tallest


def differing(a, b):
    n = 0
    for ra, rb in zip(a, b):
        for pa, pb in zip(ra, rb):
            n += abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2]) > 48
    return n


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    names = ["opengl home", "opengl settings", "software home", "software settings"]
    frames = [load_bmp(p) for p in sys.argv[1:]]
    bad = []
    for name, (w, h, rows) in zip(names, frames):
        if (w, h) != (1040, 640):
            bad.append(f"{name}: {w}x{h}, expected 1040x640")
            continue
        bg = background(rows)
        ink, partial, tallest = text_stats(rows, bg)
        print(f"{name}: background {bg}, ink {ink}, antialiased {partial}, tallest ink {tallest} rows")
        if ink < 4000:
            bad.append(f"{name}: almost nothing drawn ({ink} pixels)")
        if partial < ink // 4:
            bad.append(f"{name}: text not antialiased ({partial} partial pixels to {ink})")
    if not bad:
        total = 1040 * 640
        pages = differing(frames[0][2], frames[1][2])
        print(f"home and settings differ in {pages} pixels")
        if pages < total // 50:
            bad.append("home and settings pages look the same")
        for page, (gl, sw) in (("home", (0, 2)), ("settings", (1, 3))):
            n = differing(frames[gl][2], frames[sw][2])
            print(f"{page}: opengl and software differ in {n} pixels")
            if n > total // 50:
                bad.append(f"{page}: the renderers draw different pages ({n} pixels differ)")
    for line in bad:
        print("FAIL " + line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
