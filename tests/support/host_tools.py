#!/usr/bin/env python3
"""Runs host commands for test programs under wine, which cannot start Linux programs.

  host_tools.py start DIR   starts the broker on DIR (returns once it is ready; a no-op when running)
  host_tools.py stop DIR    stops it

A test writes DIR/<id>.req (renamed into place whole): the first line "wait" or "start", the rest
a shell command. For "wait" the broker runs it and writes <id>.out, then <id>.code. For "start" it
leaves the program running with its output going to <id>.out, until <id>.stop appears; then
it writes <id>.code. The broker stops by itself after some idle minutes.
"""
import os
import subprocess
import sys
import threading
import time

IDLE_SECONDS = 20 * 60


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def running_pid(folder):
    try:
        with open(os.path.join(folder, "pid")) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return 0
    return pid if alive(pid) else 0


def put(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def run_wait(folder, name, command):
    base = os.path.join(folder, name)
    with open(base + ".out.part", "wb") as out:
        code = subprocess.call(["/bin/sh", "-c", "{ " + command + "\n} 2>&1"], stdin=subprocess.DEVNULL,
                               stdout=out, stderr=subprocess.STDOUT, close_fds=True)
    os.replace(base + ".out.part", base + ".out")
    put(base + ".code", str(code).encode())


def run_started(folder, name, command, stopping):
    base = os.path.join(folder, name)
    with open(base + ".out", "wb", buffering=0) as out, open(os.path.join(folder, "log"), "ab") as log:
        proc = subprocess.Popen(["/bin/sh", "-c", "exec " + command], stdin=subprocess.DEVNULL, stdout=out,
                                stderr=log, close_fds=True)
        while not os.path.exists(base + ".stop") and not stopping.is_set() and proc.poll() is None:
            time.sleep(0.01)
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    try:
        os.remove(base + ".stop")
    except OSError:
        pass
    put(base + ".code", str(proc.returncode).encode())


def serve(folder):
    with open(os.path.join(folder, "pid"), "w") as f:
        f.write(str(os.getpid()))
    put(os.path.join(folder, "ready"), b"ready\n")
    stopping = threading.Event()
    workers = []
    last = time.monotonic()
    try:
        while not os.path.exists(os.path.join(folder, "stop")):
            found = False
            for entry in os.scandir(folder):
                if not entry.name.endswith(".req"):
                    continue
                name = entry.name[:-4]
                taken = os.path.join(folder, name + ".taken")
                try:
                    os.replace(entry.path, taken)
                    with open(taken, "rb") as f:
                        text = f.read().decode("utf-8", "replace")
                    os.remove(taken)
                except OSError:
                    continue
                mode, _, command = text.partition("\n")
                target = run_started if mode == "start" else run_wait
                args = (folder, name, command, stopping) if mode == "start" else (folder, name, command)
                t = threading.Thread(target=target, args=args, daemon=True)
                t.start()
                workers.append(t)
                found = True
            workers = [t for t in workers if t.is_alive()]
            if found or workers:
                last = time.monotonic()
            elif time.monotonic() - last > IDLE_SECONDS:
                break
            time.sleep(0.002 if found else 0.005)
    finally:
        stopping.set()
        for t in workers:
            t.join(10)
        for name in ("ready", "pid", "stop"):
            try:
                os.remove(os.path.join(folder, name))
            except OSError:
                pass


def start(folder):
    os.makedirs(folder, mode=0o700, exist_ok=True)
    if running_pid(folder) and os.path.exists(os.path.join(folder, "ready")):
        return 0
    for entry in os.scandir(folder):
        os.remove(entry.path)
    subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", folder], stdin=subprocess.DEVNULL,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=True, start_new_session=True)
    for _ in range(1000):
        if os.path.exists(os.path.join(folder, "ready")):
            return 0
        time.sleep(0.01)
    print("host tools broker did not start in " + folder, file=sys.stderr)
    return 1


def stop(folder):
    pid = running_pid(folder)
    if not pid:
        return 0
    put(os.path.join(folder, "stop"), b"stop\n")
    for _ in range(1500):
        if not alive(pid):
            return 0
        time.sleep(0.01)
    os.kill(pid, 15)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "serve"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    action, where = sys.argv[1], os.path.abspath(sys.argv[2])
    if action == "serve":
        serve(where)
    else:
        sys.exit(start(where) if action == "start" else stop(where))
