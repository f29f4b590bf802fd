#!/usr/bin/env python3
"""CPU use of the idle game after its program ended, and how soon Ctrl+C ends it.

tools/bench/idle_game.py [installation] [--seconds S] [--cpus LIST]

Runs the installation's tkvp.exe (build/install by default, after `./vk3-frontend.exe --prepare
demo.nds` there) as a player starts it, without a quit hook, pinned to the CPUs LIST (0,1 by
default, with taskset): without a display (SDL's offscreen driver, once with the renderer SDL
picks and once with its software renderer) and on an Xvfb of the script's own (both renderers
again). Once the game logged that its program ended it waits a second, reads the process's CPU
time from /proc over S seconds (30 by default) and prints the share of one core, then sends a
real SIGINT (with SIGINT's default disposition, even where this script was started with it
ignored) and prints how long the game took to end, its exit code and its last log line. Linux
only.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

from xvfb import start_xvfb

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def text_of(f):
    f.seek(0)
    return f.read().decode(errors="replace")


def default_sigint():
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def measure(game, install, env, cpus, seconds):
    with tempfile.TemporaryFile() as log:
        child = subprocess.Popen(["taskset", "-c", cpus, game], cwd=install, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=log, preexec_fn=default_sigint)
        try:
            until = time.monotonic() + 120
            while "[game] the program ended" not in text_of(log):
                if child.poll() is not None or time.monotonic() > until:
                    sys.exit("error: the game ended or hung before its program ended:\n" + text_of(log))
                time.sleep(0.05)
            time.sleep(1)
            hz = os.sysconf("SC_CLK_TCK")
            t0, c0 = time.monotonic(), ticks(child.pid)
            time.sleep(seconds)
            t1, c1 = time.monotonic(), ticks(child.pid)
            child.send_signal(signal.SIGINT)
            sent = time.monotonic()
            try:
                code = child.wait(timeout=120)
            except subprocess.TimeoutExpired:
                code = None
            ended = time.monotonic() - sent
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
        lines = [l for l in text_of(log).splitlines() if l.startswith("[game] ")]
    renderer = next((l.split("(", 1)[1].rstrip(")") for l in lines if l.startswith("[game] window open (")), "?")
    return 100.0 * (c1 - c0) / hz / (t1 - t0), ended, code, renderer, lines[-1] if lines else ""


def main():
    args = sys.argv[1:]
    seconds, cpus = 30.0, "0,1"
    install = os.path.join(ROOT, "build", "install")
    while args:
        a = args.pop(0)
        if a == "--seconds":
            seconds = float(args.pop(0))
        elif a == "--cpus":
            cpus = args.pop(0)
        elif a.startswith("-"):
            sys.exit(__doc__)
        else:
            install = a
    install = os.path.abspath(install)
    game = os.path.join(install, "tkvp.exe")
    if not os.path.isfile(game):
        sys.exit("error: no %s: build the game there first (./vk3-frontend.exe --prepare demo.nds)" % game)
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEO_DRIVER", "SDL_RENDER_DRIVER") and
            not k.startswith("VK3_GAME_")}
    print("%s on CPUs %s, %.0f s after the program ended" % (game, cpus, seconds), flush=True)
    server, display = start_xvfb("1280x1024x24")
    try:
        for where, env in (("offscreen", dict(base, SDL_VIDEO_DRIVER="offscreen")),
                           ("Xvfb", dict(base, DISPLAY=display, SDL_VIDEO_DRIVER="x11"))):
            for renderer in (None, "software"):
                run_env = dict(env, SDL_RENDER_DRIVER=renderer) if renderer else env
                cpu, ended, code, name, last = measure(game, install, run_env, cpus, seconds)
                print("%-9s %-9s %6.1f%% of a core, ended %s after SIGINT (exit %s); %s" %
                      (where, name, cpu, "%.2f s" % ended if code is not None else "not within 120 s",
                       code, last), flush=True)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
