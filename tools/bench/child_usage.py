#!/usr/bin/env python3
"""A program's own wall time, peak memory and CPU time, as GNU time measures them.

child_usage.py LOG PROGRAM [ARGS...]: runs the program with its standard output and error in LOG
and prints its exit code, wall seconds, peak resident KiB and CPU seconds (from wait4).

The kernel keeps a process's peak resident size across exec, so a program that a benchmark
script starts counts the script's own peak too (its generated sources: a hundred MiB and more).
This small interpreter starts the program instead (measure() runs it from a script), so a peak
reads at least its own few MiB.
"""
import os
import sys
import time


def measure(argv, log):
    """(exit code, wall s, peak KiB, CPU s) of argv, run with its output in the file log."""
    import subprocess
    # -I -S: no site packages, the smallest interpreter
    out = subprocess.run([sys.executable, "-I", "-S", os.path.abspath(__file__), log, *argv], check=True,
                         capture_output=True, text=True).stdout.split()
    return int(out[0]), float(out[1]), int(out[2]), float(out[3])


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    t0 = time.monotonic()
    pid = os.fork()
    if pid == 0:
        os.dup2(out, 1)
        os.dup2(out, 2)
        try:
            os.execvp(sys.argv[2], sys.argv[2:])
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - t0
    print(os.waitstatus_to_exitcode(status), wall, usage.ru_maxrss, usage.ru_utime + usage.ru_stime)


if __name__ == "__main__":
    main()
