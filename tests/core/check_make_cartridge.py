#!/usr/bin/env python3
"""The cartridge generator is deterministic and its BLZ images decode back to their input.

    check_make_cartridge.py SOURCE_DIR GENERATED_DIR
"""
import os
import sys

source, generated = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(source, "tools"))
import json  # noqa: E402

import make_cartridge  # noqa: E402

failed = 0
for name in ("retail", "fan-translation"):
    path = os.path.join(source, "tests", "data", "cartridges", name + ".json")
    with open(path, encoding="utf-8") as f:
        desc = json.load(f)
    first, listing = make_cartridge.build(desc, os.path.dirname(path))
    second, _ = make_cartridge.build(json.loads(json.dumps(desc)), os.path.dirname(path))
    with open(os.path.join(generated, name + ".nds"), "rb") as f:
        configured = f.read()
    for what, ok in (("two runs agree", first == second), ("equal to the configured image", first == configured)):
        print(f"{'ok' if ok else 'FAILED'}: {name}: {what}")
        failed += not ok

xorshift, noise = 1, bytearray()
for _ in range(3000):
    xorshift ^= (xorshift << 13) & 0xFFFFFFFF
    xorshift ^= xorshift >> 17
    xorshift ^= (xorshift << 5) & 0xFFFFFFFF
    noise.append(xorshift & 0xFF)
checks = 4
for i, data in enumerate([bytes(range(256)) * 8, b"abc" * 1000, bytes(5000), b"ab" * 10 + b"!"]):
    ok = make_cartridge.blz_decode(make_cartridge.blz_encode(data)) == data
    print(f"{'ok' if ok else 'FAILED'}: BLZ sample {i} ({len(data)} bytes) decodes to its input")
    failed += not ok
    checks += 1
for data in (b"", b"x", bytes(noise)):
    try:
        make_cartridge.blz_encode(data)
        ok = False
    except ValueError:
        ok = True
    print(f"{'ok' if ok else 'FAILED'}: {len(data)} bytes that do not compress are refused")
    failed += not ok
    checks += 1

print(f"{checks - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
