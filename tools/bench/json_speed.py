#!/usr/bin/env python3
"""kiln's JSON reader against Python's json.loads on the same large documents, in one run:
objects with many keys (with and without repeats), long arrays of numbers, strings and small
objects. Prints each time and the ratio; the goal is within 5x of json.loads.

usage: json_speed.py [build dir] [repeats=5]   (a Release or RelWithDebInfo build gives the meaningful figures)
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
subprocess.run(["cmake", "--build", build, "--target", "bench_json"], check=True, stdout=subprocess.DEVNULL)

rnd = random.Random(7)
documents = {
    "object, 150000 distinct keys": "{" + ",".join(f'"key{i}": {i}' for i in range(150000)) + "}",
    "object, 150000 keys, a third repeated":
        "{" + ",".join(f'"key{rnd.randrange(100000)}": {i}' for i in range(150000)) + "}",
    "object, 20000 keys of small objects": json.dumps(
        {f"option_{i}": {"label": {"en": f"Option {i}", "pt": f"Opção {i}"}, "default": i % 3,
                         "choices": ["a", "b", "c"]} for i in range(20000)}, ensure_ascii=False, indent=2),
    "array, 1000000 numbers": "[" + ",".join(str(rnd.uniform(-1e6, 1e6)) for _ in range(1000000)) + "]",
    "array, 300000 strings": json.dumps([f"text é {i} \"quoted\"" for i in range(300000)]),
    "array, 100000 small objects": json.dumps([{"id": i, "name": f"n{i}", "on": i % 2 == 0} for i in range(100000)]),
}

with tempfile.TemporaryDirectory() as work:
    paths = []
    for i, text in enumerate(documents.values()):
        path = os.path.join(work, f"{i}.json")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        paths.append(path)
    out = subprocess.run([os.path.join(build, "tools", "bench", "bench_json"), str(repeats)] + paths,
                         check=True, capture_output=True, text=True).stdout
    ours = [float(line.split()[-1]) for line in out.splitlines()]



def python_best(text):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        json.loads(text)
        best = min(best, time.perf_counter() - start)
    return best


print(f"{'document':42} {'size':>9} {'kiln s':>9} {'python s':>9} {'ratio':>6}")
for (name, text), mine in zip(documents.items(), ours):
    best = python_best(text)
    print(f"{name:42} {len(text) / 1e6:8.1f}M {mine:9.4f} {best:9.4f} {mine / best:6.2f}")
