#!/usr/bin/env python3
"""Program-scale benchmark of armlift: generates ARM code of many functions with the cross
assembler, writes its manifest, runs armlift and prints wall time and peak memory.

usage: armlift_scale.py <armlift> [functions=20000] [work dir]
       armlift_scale.py <armlift> --large [functions=40] [work dir]
       armlift_scale.py <armlift> --lr-pushes [count=4000] [work dir]

--large: each function is hundreds of the ordinary shapes' bodies in a row (a loop, calls, a
switch table, stack words written and read), some thousands of instructions in one frame.
--lr-pushes: one function that pushes LR `count` times, one word at a time, and pops it back.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from child_usage import measure

BASE = 0x02000000


def function_source(i, shapes, rnd):
    """One function of a random shape: leaf arithmetic, a loop, calls, a switch table, or code
    that only other functions branch into (found by the discovery passes, sometimes in chains)."""
    name = f"f{i}"
    count = len(shapes)
    callee = lambda: f"f{rnd.randrange(count)}"
    of_shape = lambda k: [j for j in (rnd.randrange(count) for _ in range(50)) if shapes[j] == k]
    shape = shapes[i]
    lines = [f"{name}:"]
    if shape == 0:
        lines += ["add r0, r0, r1", "eor r0, r0, r0, lsl #3", "subs r1, r0, #7",
                  "movlt r0, #0", "bx lr"]
    elif shape == 1:
        lines += ["mov r2, #0", f"{name}_loop:", "ldr r3, [r0], #4", "add r2, r2, r3",
                  "subs r1, r1, #1", f"bne {name}_loop", "mov r0, r2", "bx lr"]
    elif shape == 2:
        lines += ["stmfd sp!, {r4, lr}", "mov r4, r0", f"bl {callee()}", "add r0, r0, r4",
                  f"bl {callee()}", "ldmfd sp!, {r4, pc}"]
    elif shape == 3:
        cases = rnd.randrange(2, 9)
        lines += [f"cmp r0, #{cases - 1}", "ldrls pc, [pc, r0, lsl #2]", f"b {name}_dflt"]
        lines += [f".word {name}_c{k}" for k in range(cases)]
        for k in range(cases):
            lines += [f"{name}_c{k}:", f"mov r0, #{k}", f"b {name}_out"]
        lines += [f"{name}_dflt:", "mvn r0, #0", f"{name}_out:", "bx lr"]
    elif shape == 5:
        side = of_shape(5)
        target = f"f{side[0]}_side" if side and rnd.random() < 0.5 else f"{callee()}"
        lines += ["bx lr", f"{name}_side:", "mov r1, #4", f"b {target}"]
    elif shape == 6:
        side = of_shape(5)
        lines += ["mov r0, #1", f"b f{side[0]}_side" if side else "bx lr"]
    else:
        lines += ["stmfd sp!, {r4-r6, lr}", "mov r4, r0", "mov r5, #10", f"{name}_top:",
                  "mov r0, r4", f"bl {callee()}", "add r4, r4, r0", "subs r5, r5, #1",
                  f"bgt {name}_top", "ldr r0, =0x12345678", "and r0, r0, r4",
                  "ldmfd sp!, {r4-r6, pc}", ".ltorg"]
    return lines


def large_function_source(i, count, rnd, blocks=300):
    """One function of `blocks` ordinary bodies one after another inside a single frame."""
    name = f"f{i}"
    lines = [f"{name}:", "stmfd sp!, {r4-r8, lr}", "sub sp, sp, #32"]
    for b in range(blocks):
        at = f"{name}_{b}"
        kind = rnd.randrange(5)
        if kind == 0:
            lines += ["add r0, r0, r1", "eor r0, r0, r0, lsl #3", "subs r1, r0, #7", "movlt r0, #0",
                      f"str r0, [sp, #{4 * rnd.randrange(8)}]"]
        elif kind == 1:
            lines += ["mov r2, #0", f"{at}_loop:", "ldr r3, [r4], #4", "add r2, r2, r3",
                      "subs r5, r5, #1", f"bne {at}_loop", "mov r0, r2"]
        elif kind == 2:
            lines += ["mov r4, r0", f"bl f{rnd.randrange(count, count + 64)}", "add r0, r0, r4",
                      f"ldr r1, [sp, #{4 * rnd.randrange(8)}]"]
        elif kind == 3:
            cases = rnd.randrange(2, 9)
            lines += [f"cmp r0, #{cases - 1}", "ldrls pc, [pc, r0, lsl #2]", f"b {at}_dflt"]
            lines += [f".word {at}_c{k}" for k in range(cases)]
            for k in range(cases):
                lines += [f"{at}_c{k}:", f"mov r0, #{k}", f"b {at}_out"]
            lines += [f"{at}_dflt:", "mvn r0, #0", f"{at}_out:"]
        else:
            lines += ["cmp r0, r6", f"bgt {at}_skip", "mov r7, r0, lsl #2", "ldr r8, [sp, r7]",
                      "add r0, r8, #1", f"{at}_skip:", "ldr r0, =0x12345678", "and r0, r0, r4"]
        if b % 64 == 63:
            lines += [f"b {at}_pool", ".ltorg", f"{at}_pool:"]
    lines += ["add sp, sp, #32", "ldmfd sp!, {r4-r8, pc}", ".ltorg"]
    return lines


def lr_pushes_source(count):
    return ["f0:"] + ["str lr, [sp, #-4]!"] * count + [f"ldr r1, ={4 * (count - 1)}",
                                                       "add sp, sp, r1", "ldr pc, [sp], #4", ".ltorg"]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    mode = next((a for a in sys.argv[1:] if a.startswith("--")), "")
    if not args or mode not in ("", "--large", "--lr-pushes"):
        sys.exit(__doc__)
    armlift = os.path.abspath(args[0])
    count = int(args[1]) if len(args) > 1 else {"": 20000, "--large": 40, "--lr-pushes": 4000}[mode]
    work = args[2] if len(args) > 2 else tempfile.mkdtemp(prefix="armlift-bench-")
    os.makedirs(work, exist_ok=True)
    rnd = random.Random(1)

    src = [".syntax unified", ".arm", ".text", ".global _start", "_start:"]
    if mode == "--large":
        for i in range(count):
            src += large_function_source(i, count, rnd)
        for i in range(count, count + 64):
            src += [f"f{i}:", "add r0, r0, #1", "bx lr"]
    elif mode == "--lr-pushes":
        src += lr_pushes_source(count)
    else:
        shapes = [rnd.choice([0, 1, 2, 3, 4, 4, 5, 6]) for _ in range(count)]
        for i in range(count):
            src += function_source(i, shapes, rnd)
    with open(os.path.join(work, "code.s"), "w") as f:
        f.write("\n".join(src) + "\n")
    t0 = time.time()
    run = lambda *cmd: subprocess.run(cmd, cwd=work, check=True)
    run("arm-none-eabi-as", "-march=armv5te", "-o", "code.o", "code.s")
    run("arm-none-eabi-ld", f"-Ttext=0x{BASE:08x}", "-o", "code.elf", "code.o")
    run("arm-none-eabi-objcopy", "-O", "binary", "code.elf", "code.bin")
    nm = subprocess.run(["arm-none-eabi-nm", "-n", "code.elf"], cwd=work, check=True,
                        capture_output=True, text=True).stdout
    starts = []
    for line in nm.splitlines():
        value, _, name = line.split()
        if name[0] == "f" and name[1:].isdigit():
            starts.append((int(value, 16), name))
    size = os.path.getsize(os.path.join(work, "code.bin"))
    with open(os.path.join(work, "manifest.tsv"), "w") as f:
        f.write(f"module\tmain\t0x{BASE:08x}\t{os.path.join(work, 'code.bin')}\n")
        for k, (addr, name) in enumerate(starts):
            end = starts[k + 1][0] if k + 1 < len(starts) else BASE + size
            f.write(f"func\t0x{addr:08x}\t{end - addr}\tarm\t{name}\n")
    prepared = time.time() - t0

    out = os.path.join(work, "gen")
    log = os.path.join(work, "armlift.log")
    shutil.rmtree(out, ignore_errors=True)

    def lift():
        # armlift's own peak: not the assembler's, nor this script's with its generated source
        code, wall, peak_kib, cpu = measure([armlift, os.path.join(work, "manifest.tsv"), out], log)
        output = open(log).read()
        if code != 0:
            sys.exit(f"armlift failed: {output}")
        return wall, peak_kib, output, cpu

    wall, peak_kib, output, cpu = lift()
    rerun, _, _, _ = lift()  # nothing changed: every file compared, none written
    generated = sum(os.path.getsize(os.path.join(out, n)) for n in os.listdir(out))
    passes = sum(1 for line in output.splitlines() if line.startswith("pass "))
    stats = dict(line.split(" ", 1) for line in output.splitlines()
                 if line and not line.startswith(("pass ", " ")))

    print(f"functions      {len(starts)} in the manifest, {stats.get('functions')} translated")
    print(f"code           {size / 1048576:.2f} MiB, {stats.get('instructions')} instructions")
    print(f"discovery      {passes} passes that found entries")
    print(f"unhandled      {stats.get('unhandled')}")
    print(f"generated      {generated / 1048576:.1f} MB in {len(os.listdir(out))} files")
    print(f"armlift wall   {wall:.2f} s, {cpu:.2f} s of CPU")
    print(f"armlift rerun  {rerun:.2f} s (unchanged input)")
    print(f"armlift peak   {peak_kib / 1024:.1f} MiB (max resident)")
    print(f"(input prepared in {prepared:.1f} s in {work})")


if __name__ == "__main__":
    main()
