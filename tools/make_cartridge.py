#!/usr/bin/env python3
"""Writes a cartridge image (.nds) from a JSON description, byte for byte the same on every run.

    make_cartridge.py DESCRIPTION.json OUTPUT.nds [--listing LISTING.txt]

Other scripts may import it and call build(description, base_dir) -> (image bytes, listing text).

Description: one JSON object; every member is optional. Numbers are JSON integers or strings
such as "0x4000".

  game_code      4 ASCII letters at header 0x0C (default "TKVP")
  title          up to 12 ASCII characters at header 0x00 (default "KILNTEST")
  maker          2 ASCII characters at header 0x10 (default "01")
  header_size    bytes kept for the header area, written at 0x84 (default 0x4000)
  align          every item without an "offset" starts at the next multiple of this (default 512)
  fill           byte value of every gap and of the image's padding (default 255)
  arm9, arm7     BLOB plus optional "ram_address", "entry" (both default 0x02000000 for ARM9,
                 0x037F8000 for ARM7) and "offset"
  arm9_overlays, arm7_overlays
                 lists of BLOB plus optional "id" (default: index), "ram_address", "ram_size"
                 (default: image size), "bss_size", "static_init_start", "static_init_end",
                 "file_id" (default: its allocation entry), "offset", and for ARM9 "compress": true
                 (BLZ-compress the image; bit 24 and the stored size go into the record; data
                 that does not get smaller is refused) or
                 "compressed": a raw value for the record's last word
  files          list of {"path": "dir/name", BLOB, "offset"} and {"path": "dir/"} (a folder,
                 possibly empty). Folder and file names are 1 to 127 UTF-8 bytes. With
                 "repeat": n the entry stands for n files whose paths are path.format(i) for
                 i = 0 .. n-1 (say "pad/p{:03d}.bin"), each "stride" bytes after the previous
                 one when "offset" is given.
  fnt_offset, fat_offset
                 where the file name table and the allocation table go (default: next aligned place)
  extra_fat      list of [start, end] allocation entries appended after the named files
                 (unnamed data, hostile entries; nothing is written for them)
  icon           BLOB for the icon and title block; absent: a generated version-1 block of
                 0x840 bytes; null: none (header 0x68 = 0)
  icon_offset    where the icon block goes (default: next aligned place)
  size           cut or pad (with fill) the image to exactly this many bytes
  header         {"0x5C": value, ...}: 32-bit header words written after everything else
  patch          list of {"offset": n, BLOB}: bytes written last of all

BLOB is one of:
  "hex": "00ff.."                        the bytes
  "text": "..."                          UTF-8 text
  "file": "name"                         a file, relative to the description's folder
  "words": {"base": n, "count": n}       little-endian words base, base + 1, ...
  "bytes": {"value": n, "size": n}       one byte value repeated
  "random": {"seed": n, "size": n}       pseudo-random bytes (xorshift32 of the seed)
  "pattern": {"hex": "..", "size": n}    the bytes repeated up to n bytes
  "parts": [BLOB, ...]                   the BLOBs one after the other
No BLOB means an empty item.

Layout: header area, ARM9, ARM9 overlay table, ARM7, ARM7 overlay table, file name table,
allocation table, icon, ARM9 overlay images, ARM7 overlay images, then the named files in file-id
order, each at its "offset" or the next aligned place after the previous item. File ids: ARM9
overlays, ARM7 overlays, named files (every folder's files first, then its subfolders, each in the
order of the description), then extra_fat. Folder ids are 0xF000 + their order in that walk.

The listing has one line per item: "header|arm9|arm7|fnt|fat|ovt9|ovt7|icon <offset> <size>",
"file <id> <start> <end> <path>", "overlay9 <id> <file id> <start> <end> <image size> <stored size> <image sha1>",
"fat <id> <start> <end>" for extra entries, and "size <image size>", numbers in hexadecimal.
"""
import hashlib
import json
import os
import struct
import sys


def num(v):
    if isinstance(v, str):
        return int(v, 0)
    return int(v)


def blob(item, base_dir):
    if item is None:
        return b""
    if "hex" in item:
        return bytes.fromhex(item["hex"])
    if "text" in item:
        return item["text"].encode("utf-8")
    if "file" in item:
        with open(os.path.join(base_dir, item["file"]), "rb") as f:
            return f.read()
    if "words" in item:
        w = item["words"]
        b, n = num(w["base"]), num(w["count"])
        return b"".join(struct.pack("<I", (b + k) & 0xFFFFFFFF) for k in range(n))
    if "bytes" in item:
        return bytes([num(item["bytes"]["value"])]) * num(item["bytes"]["size"])
    if "pattern" in item:
        unit, size = bytes.fromhex(item["pattern"]["hex"]), num(item["pattern"]["size"])
        return (unit * (size // max(1, len(unit)) + 1))[:size]
    if "parts" in item:
        return b"".join(blob(part, base_dir) for part in item["parts"])
    if "random" in item:
        r = item["random"]
        x, out = (num(r["seed"]) & 0xFFFFFFFF) or 0x9E3779B9, bytearray()
        for _ in range(num(r["size"])):
            x ^= (x << 13) & 0xFFFFFFFF
            x ^= x >> 17
            x ^= (x << 5) & 0xFFFFFFFF
            out.append(x & 0xFF)
        return bytes(out)
    return b""


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


# --- BLZ: backward LZ, decoded from the end of the image towards its start -----------------------

def blz_decode(image):
    """The decoder the cartridge code uses, to prove that an encoded image is sound."""
    data = bytearray(image)
    n = len(data)
    w, grow = struct.unpack_from("<II", data, n - 8)
    region, footer = w & 0xFFFFFF, w >> 24
    if footer > region or region > n:
        return None
    data.extend(bytes(grow))
    begin, src, dst = n - region, n - footer, n + grow
    while src > begin:
        src -= 1
        if src <= begin:
            break
        flags = data[src]
        for bit in range(7, -1, -1):
            if src <= begin:
                break
            if flags & (1 << bit):
                if src < begin + 2:
                    return None
                b1, b2 = data[src - 1], data[src - 2]
                count, dist = (b1 >> 4) + 3, ((b1 & 0xF) << 8 | b2) + 3
                if dst < count or dst - count < src - 2 or dst + dist - 1 >= len(data):
                    return None
                src -= 2
                for _ in range(count):
                    dst -= 1
                    data[dst] = data[dst + dist]
            else:
                src -= 1
                dst -= 1
                data[dst] = data[src]
    return bytes(data)


def blz_stream(body):
    """Greedy LZ over the reversed body; returns the compressed bytes in image order."""
    r = body[::-1]
    n = len(r)
    out = bytearray()
    chains = {}
    i = 0
    flag_at, bit = -1, 0
    while i < n:
        if bit == 0:
            flag_at = len(out)
            out.append(0)
            bit = 8
        bit -= 1
        best_len, best_dist = 0, 0
        if i + 3 <= n:
            for j in reversed(chains.get(r[i:i + 3], [])[-64:]):
                d = i - j
                if d > 0x1002:
                    break
                if d < 3:
                    continue
                k = 0
                while k < 18 and i + k < n and r[j + k] == r[i + k]:
                    k += 1
                if k > best_len:
                    best_len, best_dist = k, d
                    if k == 18:
                        break
        step = best_len if best_len >= 3 else 1
        if best_len >= 3:
            out[flag_at] |= 1 << bit
            v = (best_len - 3) << 12 | (best_dist - 3)
            out.append(v >> 8)
            out.append(v & 0xFF)
        else:
            out.append(r[i])
        for p in range(i, i + step):
            if p + 3 <= n:
                chains.setdefault(r[p:p + 3], []).append(p)
        i += step
    return bytes(out[::-1])


def blz_encode(data):
    """A BLZ image of data: a plain head, then the compressed rest and the 8-byte footer. The head
    grows until the in-place decoding never overwrites input it still has to read."""
    data = bytes(data)
    step = max(4, len(data) // 32)
    head = 0
    while head < len(data):
        stream = blz_stream(data[head:])
        pad = (-(head + len(stream))) % 4
        footer = pad + 8
        grow = len(data) - head - len(stream) - footer
        if grow <= 0:
            break
        image = data[:head] + stream + b"\xff" * pad + struct.pack(
            "<II", (len(stream) + footer) | footer << 24, grow)
        if blz_decode(image) == data:
            return image
        head += step
    # A stored image would not decode to data: such an overlay has to be stored plainly.
    raise ValueError("the data does not compress")


# --- file name table -----------------------------------------------------------------------------

class Folder:
    def __init__(self, name):
        self.name, self.files, self.folders = name, [], []

    def folder(self, name):
        for f in self.folders:
            if f.name == name:
                return f
        f = Folder(name)
        self.folders.append(f)
        return f


def check_name(name, path):
    if not 1 <= len(name.encode("utf-8")) <= 127:
        raise SystemExit(f"make_cartridge: name '{name}' in '{path}' must be 1 to 127 bytes")


def expand(files):
    out = []
    for f in files:
        if "repeat" not in f:
            out.append(f)
            continue
        for i in range(num(f["repeat"])):
            g = {k: v for k, v in f.items() if k not in ("repeat", "stride")}
            g["path"] = f["path"].format(i)
            if "offset" in f:
                g["offset"] = num(f["offset"]) + i * num(f.get("stride", 0))
            out.append(g)
    return out


def build_tree(files):
    root = Folder("")
    for f in files:
        path = f["path"]
        parts = path.split("/")
        node = root
        for part in parts[:-1]:
            check_name(part, path)
            node = node.folder(part)
        if parts[-1]:
            check_name(parts[-1], path)
            node.files.append((parts[-1], f))
    return root


def build_fnt(root, first_id):
    folders = []  # walk order: (folder, parent index)

    def walk(node, parent):
        folders.append((node, parent))
        me = len(folders) - 1
        for sub in node.folders:
            walk(sub, me)

    walk(root, 0)
    index = {id(node): i for i, (node, _) in enumerate(folders)}
    ordered = []  # named files in id order

    def assign(node):
        first = first_id + len(ordered)
        node.first_id = first
        for name, f in node.files:
            ordered.append(f)
        for sub in node.folders:
            assign(sub)

    assign(root)
    lists = []
    for node, _ in folders:
        out = bytearray()
        for name, _f in node.files:
            b = name.encode("utf-8")
            out += bytes([len(b)]) + b
        for sub in node.folders:
            b = sub.name.encode("utf-8")
            out += bytes([0x80 | len(b)]) + b + struct.pack("<H", 0xF000 + index[id(sub)])
        out.append(0)
        lists.append(bytes(out))
    table = bytearray()
    at = 8 * len(folders)
    for i, (node, parent) in enumerate(folders):
        third = len(folders) if i == 0 else 0xF000 + parent
        table += struct.pack("<IHH", at, node.first_id, third)
        at += len(lists[i])
    for lst in lists:
        table += lst
    return bytes(table), ordered


# --- the image -----------------------------------------------------------------------------------

def icon_block(title):
    block = bytearray(0x840)
    struct.pack_into("<H", block, 0, 1)
    for i in range(0x200):
        block[0x20 + i] = (i * 7) & 0xFF
    for i in range(16):
        struct.pack_into("<H", block, 0x220 + 2 * i, (i * 0x0842) & 0x7FFF)
    text = (title + "\nKiln\nTest").encode("utf-16-le")[:0xFE]
    for lang in range(6):
        block[0x240 + 0x100 * lang:0x240 + 0x100 * lang + len(text)] = text
    struct.pack_into("<H", block, 2, crc16(block[0x20:0x840]))
    return bytes(block)


def build(desc, base_dir="."):
    header_size = num(desc.get("header_size", 0x4000))
    align = num(desc.get("align", 512))
    fill = num(desc.get("fill", 0xFF))
    image = bytearray(max(header_size, 0x200))
    image[:] = bytes([0]) * len(image)
    listing = []
    cursor = [len(image)]
    placed = []

    def place(data, offset=None):
        if offset is None:
            at = (cursor[0] + align - 1) // align * align
        else:
            at = num(offset)
        for start, end in placed:
            if at < end and start < at + len(data):
                raise SystemExit(f"make_cartridge: item at {at:#x} ({len(data)} bytes) overlaps {start:#x}-{end:#x}")
        if data:
            placed.append((at, at + len(data)))
        if len(image) < at + len(data):
            image.extend(bytes([fill]) * (at + len(data) - len(image)))
        image[at:at + len(data)] = data
        cursor[0] = max(cursor[0], at + len(data))
        return at

    def put32(offset, value):
        struct.pack_into("<I", image, offset, value & 0xFFFFFFFF)

    arm9 = desc.get("arm9", {})
    arm7 = desc.get("arm7", {})
    ov9 = desc.get("arm9_overlays", [])
    ov7 = desc.get("arm7_overlays", [])
    files = expand(desc.get("files", []))
    extra = desc.get("extra_fat", [])

    ov9_images = [blob(o, base_dir) for o in ov9]
    ov9_stored = []
    for i, (o, img) in enumerate(zip(ov9, ov9_images)):
        try:
            ov9_stored.append(blz_encode(img) if o.get("compress") else img)
        except ValueError:
            raise SystemExit(f"make_cartridge: ARM9 overlay {i} does not compress; store it without \"compress\"")
    ov7_images = [blob(o, base_dir) for o in ov7]
    root = build_tree(files)
    fnt, named = build_fnt(root, len(ov9) + len(ov7))
    fat_count = len(ov9) + len(ov7) + len(named) + len(extra)

    arm9_data = blob(arm9, base_dir)
    arm9_at = place(arm9_data, arm9.get("offset", header_size))
    ovt9_at = place(bytes(32 * len(ov9))) if ov9 else 0
    arm7_data = blob(arm7, base_dir)
    arm7_at = place(arm7_data, arm7.get("offset"))
    ovt7_at = place(bytes(32 * len(ov7))) if ov7 else 0
    fnt_at = place(fnt, desc.get("fnt_offset"))
    fat_at = place(bytes(8 * fat_count), desc.get("fat_offset"))
    icon_at = 0
    if "icon" not in desc or desc["icon"] is not None:
        icon = blob(desc["icon"], base_dir) if "icon" in desc else icon_block(desc.get("title", "KILNTEST"))
        icon_at = place(icon, desc.get("icon_offset"))

    fat = []
    for o, stored in zip(ov9, ov9_stored):
        at = place(stored, o.get("offset"))
        fat.append((at, at + len(stored)))
    for o, img in zip(ov7, ov7_images):
        at = place(img, o.get("offset"))
        fat.append((at, at + len(img)))
    for f in named:
        data = blob(f, base_dir)
        at = place(data, f.get("offset"))
        fat.append((at, at + len(data)))
    for start, end in extra:
        fat.append((num(start), num(end)))
    for i, (start, end) in enumerate(fat):
        struct.pack_into("<II", image, fat_at + 8 * i, start & 0xFFFFFFFF, end & 0xFFFFFFFF)

    def records(overlays, images, stored_list, first_file, table_at, arm9_table):
        for i, o in enumerate(overlays):
            img, stored = images[i], stored_list[i]
            ram = num(o.get("ram_address", 0x02100000 if arm9_table else 0x037FA000))
            word = len(stored) & 0xFFFFFF
            if arm9_table and o.get("compress"):
                word |= 1 << 24
            if "compressed" in o:
                word = num(o["compressed"])
            size = num(o.get("ram_size", len(img)))
            rec = struct.pack("<8I", num(o.get("id", i)), ram, size, num(o.get("bss_size", 0)),
                              num(o.get("static_init_start", ram + size)), num(o.get("static_init_end", ram + size)),
                              num(o.get("file_id", first_file + i)), word)
            image[table_at + 32 * i:table_at + 32 * i + 32] = rec

    records(ov9, ov9_images, ov9_stored, 0, ovt9_at, True)
    records(ov7, ov7_images, ov7_images, len(ov9), ovt7_at, False)

    head = image
    head[0:12] = desc.get("title", "KILNTEST").encode("ascii")[:12].ljust(12, b"\0")
    head[0x0C:0x10] = desc.get("game_code", "TKVP").encode("ascii")[:4].ljust(4, b"\0")
    head[0x10:0x12] = desc.get("maker", "01").encode("ascii")[:2].ljust(2, b"\0")
    put32(0x20, arm9_at)
    put32(0x24, num(arm9.get("entry", arm9.get("ram_address", 0x02000000))))
    put32(0x28, num(arm9.get("ram_address", 0x02000000)))
    put32(0x2C, len(arm9_data))
    put32(0x30, arm7_at)
    put32(0x34, num(arm7.get("entry", arm7.get("ram_address", 0x037F8000))))
    put32(0x38, num(arm7.get("ram_address", 0x037F8000)))
    put32(0x3C, len(arm7_data))
    put32(0x40, fnt_at)
    put32(0x44, len(fnt))
    put32(0x48, fat_at)
    put32(0x4C, 8 * fat_count)
    put32(0x50, ovt9_at)
    put32(0x54, 32 * len(ov9))
    put32(0x58, ovt7_at)
    put32(0x5C, 32 * len(ov7))
    put32(0x68, icon_at)
    put32(0x80, len(image))
    put32(0x84, header_size)

    if "size" in desc:
        size = num(desc["size"])
        del image[size:]
        image.extend(bytes([fill]) * (size - len(image)))
    for off, value in desc.get("header", {}).items():
        put32(num(off), num(value))
    struct.pack_into("<H", image, 0x15E, crc16(image[0:0x15E]))
    for p in desc.get("patch", []):
        data = blob(p, base_dir)
        at = num(p["offset"])
        image[at:at + len(data)] = data

    listing.append(f"header 0x0 {header_size:#x}")
    for name, at, size in (("arm9", arm9_at, len(arm9_data)), ("arm7", arm7_at, len(arm7_data)),
                           ("fnt", fnt_at, len(fnt)), ("fat", fat_at, 8 * fat_count),
                           ("ovt9", ovt9_at, 32 * len(ov9)), ("ovt7", ovt7_at, 32 * len(ov7)),
                           ("icon", icon_at, 0x840 if icon_at else 0)):
        listing.append(f"{name} {at:#x} {size:#x}")
    for i, (o, img) in enumerate(zip(ov9, ov9_images)):
        start, end = fat[i]
        listing.append(f"overlay9 {num(o.get('id', i))} {i} {start:#x} {end:#x} {len(img):#x} {end - start:#x} "
                       f"{hashlib.sha1(img).hexdigest()}")
    paths = [p for p in walk_paths(root)]
    for k, path in enumerate(paths):
        fid = len(ov9) + len(ov7) + k
        start, end = fat[fid]
        listing.append(f"file {fid} {start:#x} {end:#x} {path}")
    for k in range(len(extra)):
        fid = len(ov9) + len(ov7) + len(named) + k
        listing.append(f"fat {fid} {fat[fid][0]:#x} {fat[fid][1]:#x}")
    listing.append(f"size {len(image):#x}")
    return bytes(image), "\n".join(listing) + "\n"


def walk_paths(node, prefix=""):
    for name, _f in node.files:
        yield prefix + name
    for sub in node.folders:
        yield from walk_paths(sub, prefix + sub.name + "/")


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    listing_path = None
    if "--listing" in argv:
        listing_path = argv[argv.index("--listing") + 1]
        args.remove(listing_path)
    if len(args) != 2:
        print(__doc__.splitlines()[2].strip(), file=sys.stderr)
        return 2
    with open(args[0], encoding="utf-8") as f:
        desc = json.load(f)
    image, listing = build(desc, os.path.dirname(os.path.abspath(args[0])))
    tmp = args[1] + ".tmp"
    with open(tmp, "wb") as f:
        f.write(image)
    os.replace(tmp, args[1])
    if listing_path:
        with open(listing_path, "w", encoding="utf-8", newline="\n") as f:
            f.write(listing)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
