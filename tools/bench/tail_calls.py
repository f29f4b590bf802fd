#!/usr/bin/env python3
"""Guest tail calls: the time of a tail-call benchmark, and chains of any length.

usage: tail_calls.py [--armlift PATH] [--against ROOT --against-armlift PATH] [--cxx clang++]
                     [--runs 7] [--core 3] [--depth 100000000] [--no-chains]

1. runtime_programs/tailchain.c (20 M direct tail calls in chains of 8), recompiled and built
   with the game build's flags, run alone on one core (taskset), its CPU time (user + sys)
   best and median of --runs. With --against, the same program recompiled by another tree's
   armlift and built with that tree's runtime, the runs of the two alternating, in one stream.
2. The chains of tests/diff/tails/ (direct, through a pointer, each jump form in ARM and Thumb)
   at --depth steps, through tests/diff/run_c.sh (the output must be qemu-arm's), and the
   recompiled program's peak memory and CPU time: with tail calls that take the frame over, the
   memory stays that of a short chain whatever the depth.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
GAME_FLAGS = "-O1 -fno-strict-aliasing -fno-stack-protector"
CHAINS = [("tail_call_chain_depth.c", ["-O2"]), ("tail_call_through_pointer.c", ["-O2"])] + [
    ("tail_jump_forms.c", [f"-DFORM={f}", "-O1"] + thumb) for thumb in ([], ["-mthumb"]) for f in range(1, 6)]


def build(root, armlift, cxx, src, arm_flags, work, env_extra=None):
    """run_c.sh of `root` with DIFF_KEEP: the PASS/FAIL line, and the folder with prog.exe."""
    env = dict(os.environ, ARMLIFT=armlift, CXX=cxx, HOST_CXXFLAGS=GAME_FLAGS, DIFF_KEEP="1", DIFF_WORK=work,
               DIFF_CACHE=os.path.dirname(work))
    env.update(env_extra or {})
    res = subprocess.run(["bash", os.path.join(root, "tests", "diff", "run_c.sh"), src, *arm_flags],
                         env=env, capture_output=True, text=True)
    lines = res.stdout.strip().splitlines()
    return (lines[0] if lines else res.stderr.strip()), res.returncode == 0


def run(work, core=None):
    """Runs work's prog.exe: (CPU seconds, peak KiB, exit code)."""
    elf = os.path.join(work, "prog.elf")
    head = subprocess.run(["arm-none-eabi-readelf", "-hW", elf], check=True, capture_output=True, text=True).stdout
    entry = head.split("Entry point address:")[1].split()[0]
    cmd = [os.path.join(work, "prog.exe"), os.path.join(work, "image.bin"), "0x02000000", entry]
    if core is not None:
        cmd = ["taskset", "-c", str(core)] + cmd
    # The peak memory of a child counts what it had before its exec too (a copy of this
    # script's): GNU time, small itself, measures it.
    peak = os.path.join(work, "peak.txt")
    if os.path.exists("/usr/bin/time"):
        cmd = ["/usr/bin/time", "-f", "%M", "-o", peak] + cmd
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    kib = usage.ru_maxrss
    if os.path.exists(peak):
        with open(peak) as f:
            kib = int(f.read().split()[-1])
    return usage.ru_utime + usage.ru_stime, kib, os.waitstatus_to_exitcode(status)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--armlift", default=shutil.which("armlift") or os.path.join(ROOT, "build", "recompiler", "armlift"))
    p.add_argument("--against", help="another tree, whose run_c.sh and runtime build the other side")
    p.add_argument("--against-armlift", help="that tree's armlift")
    p.add_argument("--cxx", default="clang++")
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--core", type=int, default=3)
    p.add_argument("--depth", type=int, default=100000000)
    p.add_argument("--no-chains", action="store_true")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="tail_calls.")
    try:
        bench = os.path.join(HERE, "runtime_programs", "tailchain.c")
        sides = [("this tree", ROOT, args.armlift)]
        if args.against:
            sides.append((args.against, args.against, args.against_armlift or os.path.join(args.against, "build",
                                                                                              "recompiler", "armlift")))
        dirs = []
        for n, (name, root, armlift) in enumerate(sides):
            d = os.path.join(work, f"bench{n}", "w")
            os.makedirs(os.path.dirname(d))
            line, ok = build(root, armlift, args.cxx, bench, ["-O2", "-I" + os.path.join(HERE, "runtime_programs")], d)
            if not ok:
                sys.exit(f"{name}: {line}")
            dirs.append(d)
        times = [[] for _ in sides]
        for _ in range(args.runs):
            for n, d in enumerate(dirs):
                times[n].append(run(d, args.core)[0])
        print(f"tailchain.c, {args.cxx} {GAME_FLAGS}, CPU seconds on core {args.core}, {args.runs} runs alternating:")
        for (name, _, _), t in zip(sides, times):
            t.sort()
            print(f"  {name:<40} best {t[0]:.4f}  median {t[len(t) // 2]:.4f}")
        if args.no_chains:
            return
        print(f"\nchains of {args.depth:,} steps, {args.cxx} {GAME_FLAGS}:")
        for src, flags in CHAINS:
            d = os.path.join(work, "chain", "w")
            shutil.rmtree(os.path.dirname(d), ignore_errors=True)
            os.makedirs(os.path.dirname(d))
            line, ok = build(ROOT, args.armlift, args.cxx, os.path.join(ROOT, "tests", "diff", "tails", src),
                             flags + [f"-DDEPTH={args.depth}"], d)
            cpu, kib, _ = run(d)
            print(f"  {' '.join([src] + flags):<48} {'same as qemu-arm' if ok else 'DIFFERS':<17}"
                  f" peak {kib / 1024:6.1f} MiB  {cpu:6.2f} s" + ("" if ok else "\n    " + line))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
