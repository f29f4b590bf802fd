#!/usr/bin/env python3
"""Writes the game data that team icons and the save marker come from, into OUT_DIR:

    make_team_icons.py REPO_DIR OUT_DIR

team.nds        cartridge with data_vk/pic3d/ih.pkh, ih.pkb and data_vk/pic2d/menu/MMSlot.SPF_
                (LZ10); icons for ids 0x101 and 0x103, 0x102 with format 4, 0x104 a stream one
                byte short, 0x20000 an id beyond 16 bits
team_count0.nds the same with an index of count 0
team_none.nds   a cartridge without the icon files
icon.lz, icon.bin        the compressed and plain picture of id 0x101
icon.rgba, marker.rgba   the pixels expected from them (25 x 23 and 17 x 15 RGBA)
marker.spf, marker.lz    the menu container, plain and LZ10
marker191.spf            a container whose picture entry has 191 bytes
"""
import json
import os
import struct
import sys


def lz10(data):
    out = bytearray(b"\x10" + struct.pack("<I", len(data))[:3])
    i = 0
    while i < len(data):
        flag_at = len(out)
        out.append(0)
        flags = 0
        for bit in range(8):
            if i >= len(data):
                break
            best_len, best_dist = 0, 0
            for dist in range(1, min(i, 4096) + 1):
                n = 0
                while n < 18 and i + n < len(data) and data[i + n - dist] == data[i + n]:
                    n += 1
                if n > best_len:
                    best_len, best_dist = n, dist
            if best_len >= 3:
                flags |= 0x80 >> bit
                d = best_dist - 1
                out += bytes([((best_len - 3) << 4) | (d >> 8), d & 0xFF])
                i += best_len
            else:
                out.append(data[i])
                i += 1
        out[flag_at] = flags
    return bytes(out)


def rgba(colour, index):
    if index == 0:
        return b"\0\0\0\0"
    return bytes([(colour & 31) * 255 // 31, ((colour >> 5) & 31) * 255 // 31, ((colour >> 10) & 31) * 255 // 31, 255])


PALETTE = [0, 0x7FFF, 0x001F, 0x03E0, 0x7C00, 0x1234, 0x4321, 0x0F0F,
           0x70F0, 0x2222, 0x5555, 0x6AB3, 0x0001, 0x3C1E, 0x7777, 0x1111]


def icon(fmt=3, seed=0):
    nib = [[(x * 3 + y + seed) % 16 for x in range(32)] for y in range(32)]
    pixels = bytes((nib[y][2 * k] | (nib[y][2 * k + 1] << 4)) for y in range(32) for k in range(16))
    head = struct.pack("<6I", fmt, 0x40, 512, 0x20, 0, 0x18)
    block = bytes([0, 0, 2, 2, 0, 0, 0, 0])
    pal = b"".join(struct.pack("<H", c) for c in PALETTE)
    pic = head + block + pal + pixels
    expected = b"".join(rgba(PALETTE[nib[j + 6][l + 4]], nib[j + 6][l + 4]) for j in range(23) for l in range(25))
    return pic, expected


def marker_container(tiles_size=192):
    nib = [[(x + 2 * y) % 16 for x in range(24)] for y in range(16)]
    tiles = bytearray(192)
    for y in range(16):
        for x in range(24):
            t = x // 8 + (y // 8) * 3
            at = t * 32 + (y % 8) * 4 + (x % 8) // 2
            tiles[at] |= nib[y][x] << (4 * (x % 2))
    tiles = bytes(tiles[:tiles_size])
    pal = b"".join(struct.pack("<H", c) for c in PALETTE)
    pac = struct.pack("<I", 3) + struct.pack("<6I", 28, 32, 60, 4, 64, len(tiles)) + pal + b"\xAA" * 4 + tiles
    names = b"OTHER.BIN\0SFDN_I00.PAC\0"
    base = 96
    head = struct.pack("<I", 0x00504653) + b"\0" * 12 + struct.pack("<I", base) + b"\0" * 12
    table = struct.pack("<4I", 64, 16, 0, 0) + struct.pack("<4I", 74, len(pac), 1, 0)
    body = head + table + names
    body += b"\0" * (base - len(body)) + b"\x55" * 32 + pac
    expected = b"".join(rgba(PALETTE[nib[y][x + 4]], nib[y][x + 4]) for y in range(15) for x in range(17))
    return body, expected


def index(entries, count=None):
    stride = 0x800
    head = b"PackNum" + b"\0" * 15 + struct.pack("<H", len(entries) if count is None else count)
    head += b"\0" * 4 + struct.pack("<I", stride) + b"\0" * 16
    idx = head + b"".join(struct.pack("<II", i, len(d)) for i, d in entries)
    pack = b"".join(d + b"\0" * (stride - len(d)) for _, d in entries)
    return idx, pack


def cartridge(make_cartridge, files, out):
    desc = {"files": [{"path": p, "hex": d.hex()} for p, d in files]}
    image, _ = make_cartridge.build(desc, ".")
    with open(out, "wb") as f:
        f.write(image)


def main(repo, out):
    sys.path.insert(0, os.path.join(repo, "tools"))
    import make_cartridge
    os.makedirs(out, exist_ok=True)
    pic, expected = icon()
    pic2, _ = icon(seed=5)
    bad, _ = icon(fmt=4)
    short = lz10(pic)
    short = short[:1] + struct.pack("<I", len(pic) + 1)[:3] + short[4:]  # declares one byte more
    marker, marker_rgba = marker_container()
    entries = [(0x101, lz10(pic)), (0x102, lz10(bad)), (0x103, lz10(pic2)), (0x104, short), (0x20000, lz10(pic))]
    idx, pack = index(entries)
    spf = lz10(marker)
    common = [("data_vk/pic2d/menu/MMSlot.SPF_", spf), ("data_vk/readme.txt", b"x")]
    cartridge(make_cartridge, [("data_vk/pic3d/ih.pkh", idx), ("data_vk/pic3d/ih.pkb", pack)] + common,
              os.path.join(out, "team.nds"))
    idx0, _ = index(entries, count=0)
    cartridge(make_cartridge, [("data_vk/pic3d/ih.pkh", idx0), ("data_vk/pic3d/ih.pkb", pack)] + common,
              os.path.join(out, "team_count0.nds"))
    cartridge(make_cartridge, common, os.path.join(out, "team_none.nds"))
    short191, _ = marker_container(191)
    for name, data in [("icon.lz", lz10(pic)), ("icon.bin", pic), ("icon.rgba", expected), ("marker.spf", marker),
                       ("marker.lz", spf), ("marker.rgba", marker_rgba), ("marker191.spf", short191)]:
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
