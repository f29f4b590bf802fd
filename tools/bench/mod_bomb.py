#!/usr/bin/env python3
"""Peak memory and time of the launcher facing oversized mod texts.

tools/bench/mod_bomb.py [build dir]

In a fresh installation with a copy of the built launcher, it measures (wall time, and the
peak resident memory the kernel reports for the process):
  - --install-mod of a 1 MB .zip whose mod.ini inflates to 1 GiB,
  - --install-mod of a folder whose mod.ini is 3 GiB of holes,
  - the window on the Mods page (one picture taken, then it closes) with both already in mods/,
    and the same window with mods/ holding one plain mod, for comparison.
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def bomb_maker():
    path = os.path.join(ROOT, "tests", "launcher", "make_mod_bomb.py")
    spec = importlib.util.spec_from_file_location("make_mod_bomb", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def measure(argv, cwd, env):
    start = time.monotonic()
    child = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return time.monotonic() - start, usage.ru_maxrss * 1024, child.returncode


def plain_mod(folder, name):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "mod.ini"), "w") as f:
        f.write("[mod]\nname = %s\n" % name)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    frontend = os.path.join(build, "launcher", "vk3-frontend")
    if not os.path.isfile(frontend):
        sys.exit("error: no launcher at %s (build first)" % frontend)
    with tempfile.TemporaryDirectory(prefix="vk3-bench-bomb-") as work:
        install = os.path.join(work, "install")
        sources = os.path.join(work, "sources")
        os.makedirs(install)
        os.makedirs(sources)
        shutil.copy2(frontend, install)
        with open(os.path.join(install, "tkvp.ini"), "w") as f:
            f.write("[launcher]\ncheck_updates = false\n")
        launcher = os.path.join(install, os.path.basename(frontend))
        bomb = os.path.join(sources, "bomb.zip")
        sys.argv = ["make_mod_bomb.py", bomb, "mod.ini", "1024"]
        bomb_maker().main()
        holes = os.path.join(sources, "holes")
        plain_mod(holes, "Holes")
        os.truncate(os.path.join(holes, "mod.ini"), 3 << 30)
        env = dict(os.environ)
        window = dict(env, SDL_VIDEO_DRIVER="offscreen", SDL_RENDER_DRIVER="software",
                      VK3_UPDATE_API="http://127.0.0.1:9/", VK3_LAUNCHER_TAB="2",
                      VK3_LAUNCHER_SHOT=os.path.join(work, "shot.bmp"))
        mods = os.path.join(install, "mods")

        print("%-52s %8s %10s %5s" % ("case", "time s", "peak MiB", "exit"), flush=True)

        def row(what, argv, run_env):
            seconds, peak, code = measure(argv, install, run_env)
            print("%-52s %8.2f %10.1f %5d" % (what, seconds, peak / float(1 << 20), code), flush=True)

        row("--install-mod, 1 GiB mod.ini in a 1 MB .zip", [launcher, "--install-mod", bomb], env)
        row("--install-mod, folder with a 3 GiB sparse mod.ini", [launcher, "--install-mod", holes], env)
        plain_mod(os.path.join(mods, "plain"), "Plain")
        row("Mods page, one plain mod", [launcher], window)
        shutil.copy2(bomb, mods)
        plain_mod(os.path.join(mods, "holes"), "Holes")  # a copy would fill the holes
        os.truncate(os.path.join(mods, "holes", "mod.ini"), 3 << 30)
        row("Mods page, both in mods/ as well", [launcher], window)


if __name__ == "__main__":
    main()
