"""Xvfb for the benchmarks that measure a window."""
import os
import shutil
import subprocess
import sys


def start_xvfb(screen):
    """An Xvfb of the given screen (e.g. "1280x800x24") on a display number it picks itself; the
    process and the DISPLAY value."""
    if not shutil.which("Xvfb"):
        sys.exit("error: no Xvfb (tools/setup.sh installs it)")
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen, "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            got = pipe.read(1)
            if not got:
                break
            number += got
    if not number.strip().isdigit():
        server.kill()
        server.wait()
        sys.exit("error: Xvfb did not start")
    return server, ":" + number.strip().decode()
