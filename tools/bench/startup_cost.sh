#!/usr/bin/env bash
# startup_cost.sh ARMLIFT [runs]: the CPU a recompiled program spends before its guest code
# does anything. A program whose main returns at once is compiled for ARM, recompiled and built
# for the host at the game build's flags (tests/diff/run_c.sh does the work and keeps it); then
# it runs `runs` times (default 200) and the mean user + system time and page faults per run are
# printed, with the instruction count of one run under callgrind when valgrind is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
armlift="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
runs="${2:-200}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
printf '#include "diff.h"\nint main(void) { return 0; }\n' >"$tmp/empty.c"
ARMLIFT="$armlift" CXX="${CXX:-g++}" HOST_CXXFLAGS="-O1 -fno-strict-aliasing -fno-stack-protector" \
    DIFF_WORK="$tmp/work" DIFF_KEEP=1 DIFF_CACHE="$tmp" bash "$root/tests/diff/run_c.sh" "$tmp/empty.c" -O2 >/dev/null
prog="$tmp/work/prog.exe"
entry="$(arm-none-eabi-readelf -hW "$tmp/work/prog.elf" | awk '/Entry point/ {print $4}')"
python3 - "$prog" "$tmp/work/image.bin" "$entry" "$runs" <<'PY'
import os, resource, subprocess, sys
prog, image, entry, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
before = resource.getrusage(resource.RUSAGE_CHILDREN)
for _ in range(runs):
    subprocess.run([prog, image, "0x02000000", entry], check=True, stdout=subprocess.DEVNULL)
after = resource.getrusage(resource.RUSAGE_CHILDREN)
user = (after.ru_utime - before.ru_utime) / runs * 1000
system = (after.ru_stime - before.ru_stime) / runs * 1000
faults = (after.ru_minflt - before.ru_minflt) / runs
print(f"start-up CPU per run over {runs} runs: {user + system:.2f} ms (user {user:.2f} ms, system {system:.2f} ms), "
      f"{faults:.0f} page faults")
PY
if command -v valgrind >/dev/null; then
    valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "$prog" "$tmp/work/image.bin" 0x02000000 "$entry" \
        >/dev/null 2>"$tmp/cg.log" || true
    awk '/Collected/ {print "instructions of one run (callgrind): " $NF}' "$tmp/cg.log"
fi
