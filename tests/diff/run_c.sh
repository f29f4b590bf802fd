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
armlift="${ARMLIFT:-armlift}"
cxx="${CXX:-g++}"
host_flags="${HOST_CXXFLAGS:--O2}"
base=0x02000000
keep="${DIFF_KEEP:-0}"
work="${DIFF_WORK:-}"
[ -n "$work" ] || work="$(mktemp -d)"
rm -rf "$work" && mkdir -p "$work"

fail() {
    echo "FAIL $name $*: $1"
    [ -f "$work/log" ] && sed 's/^/  | /' "$work/log" | tail -40
    echo "  work folder: $work"
    exit 1
}

# Soft-float armv5te has no libgcc of its own here (the default one is built for v4T); the
# armv5te library of the softfp multilib holds the same integer helpers built for v5TE.
libgcc_dir="$(dirname "$(arm-none-eabi-gcc -marm -march=armv5te+fp -mfloat-abi=softfp -print-libgcc-file-name)")"

arm-none-eabi-gcc -march=armv5te -marm -mfloat-abi=soft -ffreestanding -nostdlib "$@" \
    -I"$here/corpus" -Wl,-Ttext=$base -Wl,--no-warn-rwx-segments "$src" -L"$libgcc_dir" -lgcc \
    -o "$work/prog.elf" >"$work/log" 2>&1 || fail "arm compile"
arm-none-eabi-objcopy -O binary "$work/prog.elf" "$work/image.bin" >>"$work/log" 2>&1 || fail "objcopy"
entry="$(arm-none-eabi-readelf -hW "$work/prog.elf" | awk '/Entry point/ {print $4}')"
python3 "$here/manifest.py" arm-none-eabi-readelf "$work/prog.elf" "$work/image.bin" $base \
    >"$work/manifest.tsv" 2>>"$work/log" || fail "manifest"
"$armlift" "$work/manifest.tsv" "$work/gen" >"$work/log" 2>&1 || fail "armlift"
# Every instruction must translate. "fell off function end" is not an instruction: it also
# follows a last call to a function that never returns, and if it is ever reached the run stops
# and the outputs differ.
unhandled="$(awk '/^unhandled / {n = $2} / fell off function end$/ {n -= $1} END {print n}' "$work/gen/stats.txt")"
[ "$unhandled" = 0 ] || fail "unhandled $unhandled"

# The runtime is the same for every program: build it once per compiler and flags.
key="$( (echo "$cxx $host_flags"; cat "$root"/sdk/runtime/*.cpp "$root"/sdk/include/kiln/*.h "$here/host_main.cpp") | md5sum | cut -c1-12)"
cache="${DIFF_CACHE:-$work/..}/runtime-$key"
mkdir -p "$cache"
(
    flock 9
    if [ ! -f "$cache/libkiln_guest.a" ]; then
        for f in "$root"/sdk/runtime/*.cpp "$here/host_main.cpp"; do
            case "$f" in *_windows.cpp) continue ;; esac
            $cxx -std=c++20 $host_flags -I"$root/sdk/include" -c "$f" -o "$cache/$(basename "$f" .cpp).o" || exit 1
        done
        ar rcs "$cache/libkiln_guest.a.tmp" "$cache"/*.o && mv "$cache/libkiln_guest.a.tmp" "$cache/libkiln_guest.a"
    fi
) 9>"$cache/lock" >"$work/log" 2>&1 || fail "runtime build"
$cxx -std=c++20 $host_flags -w -I"$root/sdk/include" -I"$work/gen" "$work"/gen/*.cpp "$cache/host_main.o" \
    "$cache/libkiln_guest.a" -pthread -o "$work/prog.host" >"$work/log" 2>&1 || fail "host compile"

timeout 60 qemu-arm -cpu arm946 "$work/prog.elf" >"$work/qemu.out" 2>"$work/qemu.err"
qemu_rc=$?
timeout 60 "$work/prog.host" "$work/image.bin" $base "$entry" >"$work/host.out" 2>"$work/host.err"
host_rc=$?

if [ $qemu_rc = $host_rc ] && cmp -s "$work/qemu.out" "$work/host.out"; then
    echo "PASS $name $* (exit $host_rc, $(wc -c <"$work/host.out") bytes)"
    [ $keep = 1 ] || rm -rf "$work"
    exit 0
fi
echo "FAIL $name $*"
echo "  qemu-arm: exit $qemu_rc"; sed 's/^/  | /' "$work/qemu.out" | head -40; sed 's/^/  ! /' "$work/qemu.err" | head -5
echo "  recompiled: exit $host_rc"; sed 's/^/  | /' "$work/host.out" | head -40; sed 's/^/  ! /' "$work/host.err" | head -5
diff "$work/qemu.out" "$work/host.out" | head -20 | sed 's/^/  diff: /'
echo "  work folder: $work"
exit 1
