#!/usr/bin/env python3
"""Idle CPU and memory of the launcher window beside many saves.

tools/bench/idle_saves.py [build dir] [--saves N] [--seconds S]

In a fresh installation with a copy of the launcher the build made last (the product's, or the one
that `tools/run.sh --demo` builds) and N game saves (1000 by default) in saves/, it starts the
window on a real X display, once on the home page and once on the Load game page, lets it settle,
then reads the process's CPU time and resident memory from /proc over S seconds (10 by default) and
prints the share of one core; the same with 2 saves for comparison. The display is an Xvfb of the
script's own on a free display number (SDL's offscreen driver does not block in its event wait, so
it would measure its own polling); the launcher draws with SDL's software renderer there. Linux
only; the release check goes to a closed port on 127.0.0.1.
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

from xvfb import start_xvfb

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

BLOCK = 32768
AREA = 32628
SEED_AT = [2982, 3264, 3464, 4563, 5681, 6020, 7544, 7766, 9403, 11127, 11698, 13690]


def step(x):
    return (x * 0x5D588B65 + 0x269EC3) & 0xFFFFFFFF


def scrambled(j):
    return j < 4 or j > 19


def put_bits(b, at, k, value):
    for i in range(k):
        p = at + i
        if (value >> i) & 1:
            b[p // 8] |= 1 << (p % 8)
        else:
            b[p // 8] &= ~(1 << (p % 8)) & 0xFF


def game_block(team, chapter, level, members, frames, lineup):
    """One block as the game scrambles it (the inverse of the launcher's reader)."""
    b = bytearray(BLOCK)
    b[4:20] = b"VELMORAKICKOFF3\0"
    b[20] = 1
    b[24:28] = struct.pack("<I", 36)
    b[62:66] = struct.pack("<I", frames)
    b[66], b[67], b[69] = chapter, level, members
    name = team.encode("ascii")[:24]
    b[74:74 + len(name)] = name
    for r, ident in enumerate(lineup):
        put_bits(b, 33071 + 562 * r, 12, ident)
        put_bits(b, 33071 + 562 * r + 487, 5, r + 1)
    for s, ident in enumerate(lineup):
        put_bits(b, 89851 + 12 * s, 12, ident)
    seeds = [0x12345678, 0x9ABCDEF0, 0x0F1E2D3C]
    x = seeds[2]
    for j in range(AREA):
        x = step(x)
        r = x >> 29
        if scrambled(j) and r:
            b[j] = ((b[j] << r) | (b[j] >> (8 - r))) & 0xFF
    x = seeds[1]
    for j in range(AREA):
        x = step(x)
        if scrambled(j):
            b[j] ^= x >> 24
    table = []
    x = seeds[0]
    for _ in range(256):
        x = step(x)
        table.append(x >> 16)
    for j in range(AREA - 1, -1, -1):
        if not scrambled(j):
            continue
        p = j + ((table[j % 256] * 8157) >> 14)
        if p >= AREA:
            p -= AREA
        if scrambled(p):
            b[j], b[p] = b[p], b[j]
    seed_bytes = b"".join(struct.pack("<I", s) for s in seeds)
    for k in range(12):
        b[AREA + k] = b[SEED_AT[k]]
        b[SEED_AT[k]] = seed_bytes[k]
    return bytes(b)


def no_game_block():
    b = bytearray(BLOCK)
    b[4:20] = b"VELMORAKICKOFF3\0"
    return bytes(b)


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def rss_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def measure(launcher, install, env, settle, seconds):
    child = subprocess.Popen([launcher], cwd=install, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(settle)
        if child.poll() is not None:
            sys.exit("error: the launcher ended early with %d" % child.returncode)
        hz = os.sysconf("SC_CLK_TCK")
        t0, c0 = time.monotonic(), ticks(child.pid)
        time.sleep(seconds)
        t1, c1 = time.monotonic(), ticks(child.pid)
        rss = rss_mib(child.pid)
    finally:
        child.send_signal(signal.SIGTERM)
        try:
            child.wait(timeout=30)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
    return 100.0 * (c1 - c0) / hz / (t1 - t0), rss


def launcher_of(build):
    """The launcher the build made last: tools/run.sh --demo makes the one that accepts demo.nds,
    tools/run.sh, build.sh and test.sh the product's (the same window)."""
    built = [p for p in (os.path.join(build, "launcher", "vk3-frontend"),
                         os.path.join(build, "tests", "launcher", "vk3_frontend_road")) if os.path.isfile(p)]
    if not built:
        sys.exit("error: no launcher in %s: build one with `bash tools/run.sh --demo`, or `cmake --build %s "
                 "--target vk3-frontend`" % (build, build))
    return max(built, key=os.path.getmtime)


def main():
    args = sys.argv[1:]
    saves, seconds = 1000, 10.0
    if "--saves" in args:
        i = args.index("--saves")
        saves = int(args[i + 1])
        del args[i:i + 2]
    if "--seconds" in args:
        i = args.index("--seconds")
        seconds = float(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else os.path.join(ROOT, "build")
    frontend = launcher_of(build)
    # a few distinct games (scrambling is slow in Python), laid out under every name
    kinds = [game_block("team%d" % n, n, 1 + 7 * n, 1 + n, 216000 * n, [0x101 + n, 0x110]) + no_game_block()
             for n in range(8)]
    server, display = start_xvfb("1280x800x24")
    try:
        run(frontend, kinds, saves, seconds, display)
    finally:
        server.terminate()
        server.wait()


def run(frontend, kinds, saves, seconds, display):
    print("launcher %s" % frontend, flush=True)
    print("display %s (Xvfb)" % display, flush=True)
    print("%-10s %-10s %12s %10s" % ("saves", "page", "% of a core", "RSS MiB"), flush=True)
    for count in (2, saves):
        with tempfile.TemporaryDirectory(prefix="vk3-bench-idle-") as work:
            install = os.path.join(work, "install")
            os.makedirs(os.path.join(install, "saves"))
            launcher = os.path.join(install, "vk3-frontend.exe")  # as tools/install.sh names it
            shutil.copy2(frontend, launcher)
            with open(os.path.join(install, "tkvp.ini"), "w") as f:
                f.write("[launcher]\ncheck_updates = false\n")
            for n in range(count):
                with open(os.path.join(install, "saves", "team%d-1.sav" % n), "wb") as f:
                    f.write(kinds[n % len(kinds)])
            env = dict(os.environ, DISPLAY=display, SDL_VIDEO_DRIVER="x11", SDL_RENDER_DRIVER="software",
                       VK3_UPDATE_API="http://127.0.0.1:9/")
            env.pop("WAYLAND_DISPLAY", None)
            for page, tab in (("home", "0"), ("Load game", "3")):
                share, rss = measure(launcher, install, dict(env, VK3_LAUNCHER_TAB=tab), 5.0, seconds)
                print("%-10d %-10s %12.2f %10.1f" % (count, page, share, rss), flush=True)


if __name__ == "__main__":
    main()
