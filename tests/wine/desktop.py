#!/usr/bin/env python3
"""The wine desktop that the Windows tests share is up and holds no program's output.

wine starts its desktop process for the first program that needs one and hands it that
program's standard error. ctest waits for a test's output to close, so a test that started the
desktop is held past its end until the desktop ends, a second after the last program leaves it:
while other tests keep it busy, up to the time-out. tools/test.sh has a program that leads
nowhere start the desktop and hold it for the whole run.

usage: desktop.py   (WINEPREFIX names the shared prefix, as tools/wine_env.sh sets it)
"""
import os
import sys


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def links(pid):
    out = {}
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                out[fd] = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                pass
    except OSError:
        pass
    return out


prefix = os.environ.get("WINEPREFIX", "")
if not prefix:
    sys.exit("WINEPREFIX is not set: source tools/wine_env.sh")
pids = [int(p) for p in os.listdir("/proc") if p.isdigit()]
desktops = [p for p in pids
            if read(f"/proc/{p}/cmdline").lower().startswith(b"c:\\windows\\system32\\explorer.exe\0/desktop")
            and ("WINEPREFIX=" + prefix).encode() in read(f"/proc/{p}/environ").split(b"\0")]
if not desktops:
    print(f"FAIL desktop: no desktop is up in {prefix}, so the next test that needs one starts it and "
          "lends it its standard error (run the Windows tests with tools/test.sh build-win --windows)")
    sys.exit(1)
failed = False
for pid in desktops:
    fds = links(pid)
    for fd in ("0", "1", "2"):
        target = fds.get(fd, "")
        if not target.startswith(("pipe:", "socket:")):
            continue
        failed = True
        print(f"FAIL desktop: process {pid} has {target} as descriptor {fd}, taken from the program that started it")
        others = [p for p in pids if p != pid and target in links(p).values()]
        for p in others[:3]:
            print("  the same pipe is open in:", read(f"/proc/{p}/cmdline").replace(b"\0", b" ").decode(errors="replace"))
if not failed:
    print("desktop", *desktops, "holds no program's output")
sys.exit(1 if failed else 0)
