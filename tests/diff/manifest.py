#!/usr/bin/env python3
"""Writes the recompiler's module manifest for a linked ARM ELF from its symbol table.

usage: manifest.py READELF ELF IMAGE BASE > manifest.tsv

Every FUNC symbol becomes a function; aliases at one address are merged into one line (the
largest size wins); a function without a size runs to the next function or its section end.
Routines that only a host hook can run (helper-library ones, setjmp and longjmp) get "hle"
lines under every name they are linked by (the manifest keeps one name per address).
"""
import re
import subprocess
import sys

# Symbol -> hook: the double multiply and divide, under their EABI and their GNU names; setjmp
# and longjmp.
HOOKS = {
    "__aeabi_dmul": "aeabi_dmul", "__muldf3": "aeabi_dmul",
    "__aeabi_ddiv": "aeabi_ddiv", "__divdf3": "aeabi_ddiv",
    "setjmp": "setjmp", "longjmp": "longjmp",
}


def main():
    readelf, elf, image, base = sys.argv[1:5]
    base = int(base, 0)
    sections = {}
    out = subprocess.run([readelf, "-SW", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)\s+\S+\s+([0-9a-f]{8})\s+[0-9a-f]+\s+([0-9a-f]+)", line)
        if m:
            sections[int(m.group(1))] = (int(m.group(3), 16), int(m.group(3), 16) + int(m.group(4), 16))
    funcs = {}  # (addr, thumb) -> [size, names]
    out = subprocess.run([readelf, "-sW", elf], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 8 or parts[3] != "FUNC" or not parts[6].isdigit():
            continue
        value, size, name = int(parts[1], 16), int(parts[2], 0), parts[7]
        key = (value & ~1, value & 1)
        entry = funcs.setdefault(key, [0, [], int(parts[6])])
        entry[0] = max(entry[0], size)
        entry[1].append(name)
    starts = sorted(funcs)
    print(f"module\tmain\t0x{base:08X}\t{image}")
    for i, key in enumerate(starts):
        size, names, shndx = funcs[key]
        if size == 0:
            limit = sections.get(shndx, (0, key[0]))[1]
            nxt = [a for a, _ in starts[i + 1:] if a > key[0]]
            size = (min(nxt[0], limit) if nxt else limit) - key[0]
        name = sorted(names, key=lambda n: (n.startswith("__aeabi"), n))[0]
        print(f"func\t0x{key[0]:08X}\t{size}\t{'thumb' if key[1] else 'arm'}\t{name}")
    for key in starts:
        for name in sorted(funcs[key][1]):
            if name in HOOKS:
                print(f"hle\t{name}\t{HOOKS[name]}")


if __name__ == "__main__":
    main()
