#!/usr/bin/env bash
# run_c.sh FILE.c [ARM compiler flags...]
# Compiles a self-contained ARM program (its own _start, Linux EABI system calls through svc 0),
# recompiles it with armlift, builds the result for the host, and runs both the recompiled
# program and the ARM original under qemu-arm. PASS when output and exit code agree and the
# translation reported no unhandled instruction.
#
# Environment: ARMLIFT (the recompiler; default: armlift on PATH), CXX (host compiler, g++),
# HOST_CXXFLAGS (default -O2), DIFF_WORK (work folder, default a temporary one; removed on PASS
# unless DIFF_KEEP=1), DIFF_CACHE (where the runtime library is kept per compiler and flags).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 FILE.c [compiler flags...]" >&2; exit 2; }
src="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
name="$(basename "$src" .c)"
flags="$*"
. "$here/common.sh"

arm-none-eabi-gcc -march=armv5te -marm -mfloat-abi=soft -ffreestanding -nostdlib "$@" \
    -I"$here/corpus" -Wl,-Ttext=$base -Wl,--no-warn-rwx-segments "$src" -L"$libgcc_dir" -lgcc \
    -o "$work/prog.elf" >"$work/log" 2>&1 || fail "arm compile"
arm-none-eabi-objcopy -O binary "$work/prog.elf" "$work/image.bin" >>"$work/log" 2>&1 || fail "objcopy"
entry="$(arm-none-eabi-readelf -hW "$work/prog.elf" | awk '/Entry point/ {print $4}')"
python3 "$here/manifest.py" arm-none-eabi-readelf "$work/prog.elf" "$work/image.bin" $base \
    >"$work/manifest.tsv" 2>>"$work/log" || fail "manifest"
$run "$armlift" "$work/manifest.tsv" "$work/gen" >"$work/log" 2>&1 || fail "armlift"
check_translated
build_runtime
$cxx -std=c++20 $host_flags -w -I"$root/sdk/include" -I"$work/gen" "$work"/gen/*.cpp "$cache"/host_*.o \
    "$cache/libkiln_guest.a" -pthread $host_ldflags -o "$work/prog.exe" >"$work/log" 2>&1 || fail "host compile"

timeout 60 qemu-arm -cpu arm946 "$work/prog.elf" >"$work/qemu.out" 2>"$work/qemu.err"
qemu_rc=$?
timeout 60 $run "$work/prog.exe" "$work/image.bin" $base "$entry" >"$work/host.out" 2>"$work/host.err"
host_rc=$?

if [ $qemu_rc = $host_rc ] && cmp -s "$work/qemu.out" "$work/host.out"; then
    echo "PASS $name $flags (exit $host_rc, $(wc -c <"$work/host.out") bytes)"
    [ $keep = 1 ] || rm -rf "$work"
    exit 0
fi
echo "FAIL $name $flags"
report_difference 5
