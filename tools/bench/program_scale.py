#!/usr/bin/env python3
"""Program-scale benchmark: a synthetic ARM9-sized program (about 4 MiB of mixed ARM and Thumb
code from the cross compiler, tens of thousands of functions, overlays) goes through armlift,
and the generated sources are compiled as the game build compiles them.

usage: program_scale.py [--armlift PATH] [--work DIR] [--code-mib 4] [--overlays 8]
                        [--cxx g++] [--jobs N] [--single-sample FILES] [--no-compile]

Prints: armlift wall time per pass and in all, the number of passes, armlift's peak memory,
the generated megabytes, and the time to compile the generated sources at -O1 on one core
(measured on --single-sample chunk files and scaled by source size, or all of them when 0) and
on all cores.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import time

from child_usage import measure

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BASE = 0x02000000
FUNCS_PER_FILE = 250
# Flags the game build gives the generated sources.
GAME_FLAGS = ["-std=c++20", "-fno-stack-protector", "-O1", "-w", "-fno-strict-aliasing"]

PRELUDE = """typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef unsigned short u16;
typedef signed char s8;
struct rec { u32 a; u16 b; unsigned char c; s8 d; u32 e[4]; };
extern struct rec g_recs[256];
extern u32 g_table[64];
typedef u32 (*fnp)(u32, u32);
extern const fnp g_fns[16];
"""


def body(rnd, callees):
    """A random function body over (a, b): arithmetic, loops, records, calls, switches,
    function pointers, 64-bit and division helpers."""
    k = [rnd.randrange(1, 31) for _ in range(4)]
    m = rnd.randrange(3, 0xFFFF) | 1
    call = lambda: rnd.choice(callees) if callees else None
    shape = rnd.randrange(9)
    if shape == 0:
        return (f"u32 x = a * {m}u + (b >> {k[0]});\n  x ^= x << {k[1]};\n"
                f"  if (x & {1 << k[2]}u) x += b; else x -= a;\n  return x ^ (x >> {k[3]});")
    if shape == 1:
        return (f"u32 acc = b;\n  for (u32 i = 0; i < (a & 15u); ++i)\n"
                f"    acc = acc * {m}u + g_table[(i + b) & 63];\n  return acc;")
    if shape == 2:
        return (f"struct rec* r = &g_recs[a & 255];\n  r->a += b;\n  r->b = (u16)(r->b + a);\n"
                f"  r->d = (s8)(r->c - {k[0]});\n  r->e[b & 3] ^= r->a;\n  return r->a + (u32)r->d;")
    if shape == 3 and callees:
        c1, c2 = call(), call()
        return f"u32 x = {c1}(a + {k[0]}u, b);\n  return x ^ {c2}(b, a >> {k[1]});"
    if shape == 4:
        cases = rnd.randrange(4, 12)
        arms = "".join(f"  case {i}: return b * {rnd.randrange(2, 99)}u + {i};\n" for i in range(cases))
        return f"switch (a) {{\n{arms}  default: return b;\n  }}"
    if shape == 5:
        return f"return g_fns[(a ^ b) & 15](b + {k[0]}u, a);"
    if shape == 6:
        return (f"u64 w = (u64)a * (b | 1u);\n  return (u32)(w >> {k[0]}) + (u32)w;")
    if shape == 7:
        return f"return (a / ((b & 255u) + 1u)) + (a % {m}u);"
    if shape == 8 and callees:
        c1 = call()
        return (f"u32 x = a;\n  while (x > {m}u) {{ x = {c1}(x >> 1, b) & 0xFFFFu; b += x; }}\n"
                f"  return x + b;")
    return f"return a + b * {m}u;"


def write_sources(work, n_main, overlays, funcs_per_overlay, rnd):
    """Main program files (alternately ARM and Thumb), its data, and overlay files; returns
    (main C files with their mode, overlay C files)."""
    src = os.path.join(work, "src")
    os.makedirs(src, exist_ok=True)
    names = [f"m{i}" for i in range(n_main)]
    files = []
    for fi in range(0, n_main, FUNCS_PER_FILE):
        chunk = names[fi:fi + FUNCS_PER_FILE]
        mode = "thumb" if (fi // FUNCS_PER_FILE) % 2 else "arm"
        path = os.path.join(src, f"main_{fi // FUNCS_PER_FILE:04d}.c")
        with open(path, "w") as f:
            f.write(PRELUDE)
            f.write("".join(f"u32 {n}(u32 a, u32 b);\n" for n in chunk))
            for n in chunk:
                callees = [rnd.choice(names) for _ in range(3)]
                f.write("".join(f"u32 {c}(u32, u32);\n" for c in callees))
                f.write(f"__attribute__((noinline)) u32 {n}(u32 a, u32 b) {{\n  {body(rnd, callees)}\n}}\n")
        files.append((path, mode))
    with open(os.path.join(src, "main_data.c"), "w") as f:
        f.write(PRELUDE)
        f.write("struct rec g_recs[256];\nu32 g_table[64] = {1, 2, 3};\n")
        picks = [rnd.choice(names) for _ in range(16)]
        f.write("".join(f"u32 {p}(u32, u32);\n" for p in picks))
        f.write("const fnp g_fns[16] = {" + ", ".join(picks) + "};\n")
        f.write("__attribute__((used)) unsigned char ov_area[0x20000] __attribute__((aligned(32)));\n")
        f.write("void _start(void) { for (;;) g_fns[0](1, 2); }\n")
    files.append((os.path.join(src, "main_data.c"), "arm"))
    ov_files = []
    for o in range(overlays):
        path = os.path.join(src, f"ov{o + 1}.c")
        with open(path, "w") as f:
            f.write(PRELUDE)
            own = [f"o{o}_{i}" for i in range(funcs_per_overlay)]
            f.write("".join(f"u32 {n}(u32 a, u32 b);\n" for n in own))
            for i, n in enumerate(own):
                callees = [rnd.choice(own)] + [rnd.choice(names) for _ in range(2)]
                f.write("".join(f"u32 {c}(u32, u32);\n" for c in callees if c not in own))
                attr = "thumb" if i % 2 else "arm"
                f.write(f"__attribute__((noinline, target(\"{attr}\"))) u32 {n}(u32 a, u32 b) {{\n"
                        f"  {body(rnd, callees)}\n}}\n")
        ov_files.append(path)
    return files, ov_files


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{r.stdout}{r.stderr}")
    return r.stdout


def libgcc_dir():
    out = run(["arm-none-eabi-gcc", "-marm", "-march=armv5te+fp", "-mfloat-abi=softfp",
               "-print-libgcc-file-name"])
    return os.path.dirname(out.strip())


def build_program(work, files, ov_files, jobs):
    """Cross-compiles and links main and the overlays; writes images and the manifest."""
    cflags = ["-march=armv5te", "-mfloat-abi=soft", "-ffreestanding", "-nostdlib", "-O2",
              "-mthumb-interwork"]
    objs = []

    def compile_one(item):
        path, mode = item
        obj = path[:-2] + ".o"
        run(["arm-none-eabi-gcc", *cflags, f"-m{mode}", "-c", path, "-o", obj])
        return obj

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        objs = list(pool.map(compile_one, files))
    lg = ["-L" + libgcc_dir(), "-lgcc"]
    link = ["-Wl,--use-blx", "-Wl,--no-warn-rwx-segments"]
    main_elf = os.path.join(work, "main.elf")
    run(["arm-none-eabi-gcc", *cflags, "-marm", f"-Wl,-Ttext=0x{BASE:08x}", *link, *objs, *lg,
         "-o", main_elf])
    ov_base = int(re.search(r"^([0-9a-f]+) \S ov_area$", run(["arm-none-eabi-nm", main_elf]),
                            re.M).group(1), 16)
    manifest_py = os.path.join(ROOT, "tests", "diff", "manifest.py")
    images = [("main", main_elf, BASE)]
    for i, path in enumerate(ov_files):
        elf = os.path.join(work, f"ov{i + 1:03d}.elf")
        run(["arm-none-eabi-gcc", *cflags, "-marm", "-Wl,-T," + os.path.join(ROOT, "tests", "diff", "overlay.ld"),
             f"-Wl,--defsym=ov_base=0x{ov_base:08x}", "-Wl,-R," + main_elf, *link, path, *lg,
             "-o", elf])
        images.append((f"ov{i + 1:03d}", elf, ov_base))
    manifest = []
    code_bytes = 0
    for name, elf, base in images:
        image = elf[:-4] + ".bin"
        run(["arm-none-eabi-objcopy", "-O", "binary", elf, image])
        code_bytes += os.path.getsize(image)
        text = run([sys.executable, manifest_py, "arm-none-eabi-readelf", elf, image, hex(base)])
        manifest.append(text.replace("module\tmain\t", f"module\t{name}\t", 1))
    path = os.path.join(work, "manifest.tsv")
    with open(path, "w") as f:
        f.write("".join(manifest))
    return path, code_bytes, len(images) - 1


def run_armlift(armlift, manifest, gen):
    shutil.rmtree(gen, ignore_errors=True)
    # armlift's own peak: not the cross compiler's, nor this script's
    log = gen + ".log"
    code, wall, peak_kib, _ = measure([armlift, manifest, gen], log)
    with open(log) as f:
        output = f.read()
    if code != 0:
        sys.exit(f"armlift failed ({code}):\n{output}")
    found = len(re.findall(r"^pass \d+:", output, re.M))
    stats = dict(re.findall(r"^(functions|instructions|unhandled) (\d+)$", output, re.M))
    return wall, found, peak_kib, stats


def compile_sources(cxx, gen, sources, jobs):
    inc = ["-I" + os.path.join(ROOT, "sdk", "include"), "-I" + gen]

    def one(src):
        obj = os.path.join(gen, "obj", os.path.basename(src)[:-4] + ".o")
        run([cxx, *GAME_FLAGS, *inc, "-c", src, "-o", obj])

    os.makedirs(os.path.join(gen, "obj"), exist_ok=True)
    t0 = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, sources))
    return time.monotonic() - t0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--armlift", default=os.path.join(ROOT, "build", "recompiler", "armlift"))
    ap.add_argument("--work", default="/tmp/armlift-program-scale")
    ap.add_argument("--code-mib", type=float, default=4.0)
    ap.add_argument("--overlays", type=int, default=8)
    ap.add_argument("--cxx", default=os.environ.get("CXX", "g++"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--single-sample", type=int, default=8,
                    help="chunk files compiled on one core, scaled by size (0: all)")
    ap.add_argument("--no-compile", action="store_true")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    if not os.access(args.armlift, os.X_OK):
        sys.exit(f"no armlift at {args.armlift} (build it, or pass --armlift)")

    rnd = random.Random(args.seed)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    # About 60 bytes of code per function at -O2; overlays get an eighth of the code.
    total = int(args.code_mib * 1024 * 1024 / 60)
    per_ov = total // 8 // max(args.overlays, 1) if args.overlays else 0
    n_main = total - per_ov * args.overlays
    t0 = time.monotonic()
    files, ov_files = write_sources(args.work, n_main, args.overlays, per_ov, rnd)
    manifest, code_bytes, n_ov = build_program(args.work, files, ov_files, args.jobs)
    prep = time.monotonic() - t0

    gen = os.path.join(args.work, "gen")
    wall, found, peak_kib, stats = run_armlift(args.armlift, manifest, gen)
    passes = found + 2  # discovery passes, the last of which finds nothing, and the final pass
    outputs = [os.path.join(gen, f) for f in os.listdir(gen) if os.path.isfile(os.path.join(gen, f))]
    gen_bytes = sum(os.path.getsize(p) for p in outputs)
    sources = sorted(p for p in outputs if p.endswith(".cpp"))

    rows = [
        ("program", f"{code_bytes / 1048576:.2f} MiB of code, {stats.get('functions', '?')} functions, "
                    f"{n_ov} overlays (built in {prep:.1f} s)"),
        ("instructions", f"{stats.get('instructions', '?')} ({stats.get('unhandled', '?')} unhandled)"),
        ("armlift wall time", f"{wall:.2f} s (goal < 5 s)"),
        ("armlift passes", f"{passes} ({found} that found entries)"),
        ("armlift per pass", f"{wall / passes:.2f} s"),
        ("armlift peak memory", f"{peak_kib / 1024:.0f} MiB (goal < 1024 MiB)"),
        ("generated", f"{gen_bytes / 1048576:.1f} MB in {len(sources)} .cpp files"),
    ]
    if not args.no_compile:
        sample = sources if args.single_sample <= 0 else sorted(
            rnd.sample(sources, min(args.single_sample, len(sources))))
        one = compile_sources(args.cxx, gen, sample, 1)
        scale = sum(os.path.getsize(p) for p in sources) / sum(os.path.getsize(p) for p in sample)
        label = "measured" if len(sample) == len(sources) else f"{len(sample)} files, scaled by size"
        rows.append((f"compile -O1, 1 core ({args.cxx})", f"{one * scale:.0f} s ({label})"))
        allc = compile_sources(args.cxx, gen, sources, args.jobs)
        rows.append((f"compile -O1, {args.jobs} cores", f"{allc:.0f} s"))
    width = max(len(r[0]) for r in rows)
    for k, v in rows:
        print(f"{k:<{width}}  {v}")


if __name__ == "__main__":
    main()
