#!/usr/bin/env python3
"""Run time of recompiled programs against the same C built natively and against qemu-arm.

usage: runtime_speed.py [--armlift PATH] [--cxx g++] [--flags "-O2"] [--runs 3] [programs...]

Each program in tools/bench/runtime_programs/ (or those named) is compiled for ARM (-O2), run
through armlift and built for the host with the guest runtime; the same source is compiled
natively with the host's C compiler at the generated code's flags. All three must print the same text.
Prints the best of --runs wall-clock times and the ratios recompiled/native and qemu/recompiled,
one table per flag set: by default the game build's flags (its runtime at -O2), then -O2
everywhere (--flags picks one set for everything).
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DIFF = os.path.join(ROOT, "tests", "diff")
BASE = 0x02000000
# What the game build compiles the generated code with; its runtime sources get -O2 -DNDEBUG.
GAME_FLAGS = "-fno-stack-protector -O1 -w -fno-strict-aliasing"
GAME_RUNTIME_FLAGS = "-fno-stack-protector -O2 -DNDEBUG"


def sh(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def best_time(cmd, runs):
    best, out = None, None
    for _ in range(runs):
        start = time.perf_counter()
        res = subprocess.run(cmd, capture_output=True, check=False)
        took = time.perf_counter() - start
        if res.returncode != 0:
            sys.exit(f"{cmd[0]} failed with exit {res.returncode}: {res.stderr.decode(errors='replace')}")
        out = res.stdout
        best = took if best is None else min(best, took)
    return best, out


def runtime_lib(work, cxx, flags):
    """The guest runtime and the test host's main, built once into work."""
    srcs = sorted(os.path.join(ROOT, "sdk", "runtime", f) for f in os.listdir(os.path.join(ROOT, "sdk", "runtime"))
                  if f.endswith(".cpp") and not f.endswith("_windows.cpp"))
    srcs.append(os.path.join(DIFF, "host_main.cpp"))
    objs = []
    for src in srcs:
        obj = os.path.join(work, os.path.basename(src) + ".o")
        sh([cxx, "-std=c++20", *flags, "-I", os.path.join(ROOT, "sdk", "include"), "-c", src, "-o", obj])
        objs.append(obj)
    return objs


def build(prog, work, args, flags, objs):
    name = os.path.splitext(os.path.basename(prog))[0]
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    elf, image = os.path.join(d, "prog.elf"), os.path.join(d, "image.bin")
    # The soft-float libgcc, as the differential runs link it.
    libgcc = subprocess.run(["arm-none-eabi-gcc", "-marm", "-mfloat-abi=soft", "-print-libgcc-file-name"],
                            check=True, capture_output=True, text=True).stdout.strip()
    sh(["arm-none-eabi-gcc", "-march=armv5te", "-marm", "-mfloat-abi=soft", "-ffreestanding", "-nostdlib", "-O2",
        "-I", os.path.join(DIFF, "corpus"), "-I", os.path.dirname(prog), f"-Wl,-Ttext=0x{BASE:08X}",
        "-Wl,--no-warn-rwx-segments", prog, "-L", os.path.dirname(libgcc), "-lgcc", "-o", elf])
    sh(["arm-none-eabi-objcopy", "-O", "binary", elf, image])
    with open(os.path.join(d, "manifest.tsv"), "w") as f:
        sh([sys.executable, os.path.join(DIFF, "manifest.py"), "arm-none-eabi-readelf", elf, image, hex(BASE)], stdout=f)
    gen = os.path.join(d, "gen")
    sh([args.armlift, os.path.join(d, "manifest.tsv"), gen], stdout=subprocess.DEVNULL)
    host = os.path.join(d, "prog.host")
    gens = sorted(os.path.join(gen, f) for f in os.listdir(gen) if f.endswith(".cpp"))
    sh([args.cxx, "-std=c++20", *flags, "-w", "-I", os.path.join(ROOT, "sdk", "include"), "-I", gen,
        *gens, *objs, "-pthread", "-o", host])
    native = os.path.join(d, "prog.native")
    sh([args.cc, *flags, "-I", os.path.dirname(prog), prog, "-o", native])
    entry = subprocess.run(["arm-none-eabi-readelf", "-hW", elf], check=True, capture_output=True,
                           text=True).stdout.split("Entry point address:")[1].split()[0]
    return name, [native], [host, image, hex(BASE), entry], ["qemu-arm", "-cpu", "arm946", elf]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--armlift", default=shutil.which("armlift") or os.path.join(ROOT, "build", "recompiler", "armlift"))
    p.add_argument("--cxx", default="g++")
    p.add_argument("--cc", default="gcc")
    p.add_argument("--flags", help="one flag set instead of the game's and -O2")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("programs", nargs="*")
    args = p.parse_args()
    progs = args.programs or sorted(os.path.join(HERE, "runtime_programs", f)
                                    for f in os.listdir(os.path.join(HERE, "runtime_programs")) if f.endswith(".c"))
    flag_sets = [(args.flags, args.flags)] if args.flags else [(GAME_FLAGS, GAME_RUNTIME_FLAGS), ("-O2", "-O2")]
    work = tempfile.mkdtemp(prefix="runtime_speed.")
    try:
        for n, (flag_text, runtime_flags) in enumerate(flag_sets):
            flags = flag_text.split()
            sub = os.path.join(work, str(n))
            os.makedirs(sub)
            objs = runtime_lib(sub, args.cxx, runtime_flags.split())
            if n:
                print()
            print(f"host: {args.cxx} {flag_text} (runtime {runtime_flags}); guest: arm-none-eabi-gcc -O2; best of {args.runs}")
            print(f"{'program':<10} {'native s':>9} {'recomp s':>9} {'qemu s':>9} {'recomp/native':>14} {'qemu/recomp':>12}")
            for prog in progs:
                name, native, host, qemu = build(prog, sub, args, flags, objs)
                tn, on = best_time(native, args.runs)
                tr, orr = best_time(host, args.runs)
                tq, oq = best_time(qemu, args.runs)
                same = "" if on == orr == oq else "  OUTPUT DIFFERS"
                print(f"{name:<10} {tn:9.3f} {tr:9.3f} {tq:9.3f} {tr / tn:13.2f}x {tq / tr:11.2f}x{same}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
