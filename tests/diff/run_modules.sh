#!/usr/bin/env bash
# run_modules.sh CASE_DIR [ARM compiler flags...]
# Like run_c.sh, for a program made of several code modules and host-side hooks. CASE_DIR holds:
#   main.c       the main program (diff.h conventions); it reserves a section .ovN per overlay
#                (the image is copied in after linking) and a symbol ov_area where overlays run
#   ovN.c        overlay N, linked at ov_area against main's symbols (module name ov00N)
#   hle.tsv      optional manifest lines (hle ...)
#   hooks.cpp    optional host code: the kiln::hle_* hooks, built with the recompiled program
#   expect.txt   optional lines that must appear on the recompiled program's standard error
# PASS when output and exit code agree with qemu-arm, no instruction was unhandled and every
# expected line was seen. Environment as for run_c.sh (ARMLIFT, CXX, HOST_CXXFLAGS, DIFF_WORK,
# DIFF_KEEP, DIFF_CACHE).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 CASE_DIR [compiler flags...]" >&2; exit 2; }
case_dir="$(cd "$1" && pwd)"
shift
name="$(basename "$case_dir")"
flags="$*"
. "$here/common.sh"

cc=(arm-none-eabi-gcc -march=armv5te -marm -mfloat-abi=soft -ffreestanding -nostdlib "$@" -I"$here/corpus")

"${cc[@]}" -Wl,-Ttext=$base -Wl,--no-warn-rwx-segments "$case_dir/main.c" -L"$libgcc_dir" -lgcc \
    -o "$work/main.elf" >"$work/log" 2>&1 || fail "arm compile main"
ov_base="$(arm-none-eabi-nm "$work/main.elf" | awk '$3 == "ov_area" {print "0x" $1}')"
[ -n "$ov_base" ] || fail "main.c defines no ov_area"

python3 "$here/manifest.py" arm-none-eabi-readelf "$work/main.elf" "$work/main.bin" $base \
    >"$work/manifest.tsv" 2>>"$work/log" || fail "manifest main"
for ov in "$case_dir"/ov*.c; do
    [ -e "$ov" ] || continue
    n="$(basename "$ov" .c)"; n="${n#ov}"
    module="$(printf 'ov%03d' "$n")"
    "${cc[@]}" -Wl,-T,"$here/overlay.ld" -Wl,--defsym=ov_base=$ov_base -Wl,-R,"$work/main.elf" \
        -Wl,--no-warn-rwx-segments "$ov" -L"$libgcc_dir" -lgcc -o "$work/$module.elf" \
        >>"$work/log" 2>&1 || fail "arm compile $module"
    arm-none-eabi-objcopy -O binary "$work/$module.elf" "$work/$module.bin" >>"$work/log" 2>&1 ||
        fail "objcopy $module"
    # Main's reserved copy of the image keeps its size, so no address in main moves.
    reserve="$(arm-none-eabi-readelf -SW "$work/main.elf" | awk -v s=".ov$n" '{for (i = 1; i < NF; ++i) if ($i == s) print $(i + 4)}')"
    size="$(stat -c %s "$work/$module.bin")"
    [ -n "$reserve" ] && reserve=$((16#$reserve))
    [ -n "$reserve" ] && [ "$size" -le "$reserve" ] || fail "$module ($size bytes) needs a section .ov$n of at least that size in main.c"
    cp "$work/$module.bin" "$work/$module.pad" && truncate -s "$reserve" "$work/$module.pad"
    arm-none-eabi-objcopy --update-section ".ov$n=$work/$module.pad" "$work/main.elf" >>"$work/log" 2>&1 ||
        fail "placing $module into main"
    python3 "$here/manifest.py" arm-none-eabi-readelf "$work/$module.elf" "$work/$module.bin" $ov_base \
        2>>"$work/log" | sed "1s/^module\tmain\t/module\t$module\t/" >>"$work/manifest.tsv" || fail "manifest $module"
done
arm-none-eabi-objcopy -O binary "$work/main.elf" "$work/main.bin" >>"$work/log" 2>&1 || fail "objcopy main"
[ -f "$case_dir/hle.tsv" ] && cat "$case_dir/hle.tsv" >>"$work/manifest.tsv"
entry="$(arm-none-eabi-readelf -hW "$work/main.elf" | awk '/Entry point/ {print $4}')"

$run "$armlift" "$work/manifest.tsv" "$work/gen" >"$work/log" 2>&1 || fail "armlift"
check_translated
build_runtime
hooks=()
[ -f "$case_dir/hooks.cpp" ] && hooks=("$case_dir/hooks.cpp")
$cxx -std=c++20 $host_flags -w -I"$root/sdk/include" -I"$work/gen" "$work"/gen/*.cpp "${hooks[@]}" \
    "$cache"/host_*.o "$cache/libkiln_guest.a" -pthread $host_ldflags -o "$work/prog.exe" >"$work/log" 2>&1 || fail "host compile"

timeout 60 qemu-arm -cpu arm946 "$work/main.elf" >"$work/qemu.out" 2>"$work/qemu.err"
qemu_rc=$?
timeout 60 $run "$work/prog.exe" "$work/main.bin" $base "$entry" >"$work/host.out" 2>"$work/host.err"
host_rc=$?

missing=""
if [ -f "$case_dir/expect.txt" ]; then
    while IFS= read -r want; do
        [ -z "$want" ] || grep -qxF -- "$want" "$work/host.err" || missing="$missing [$want]"
    done <"$case_dir/expect.txt"
fi
# A crash under qemu-arm is never a result to agree with.
if [ $qemu_rc -lt 128 ] && [ $qemu_rc = $host_rc ] && cmp -s "$work/qemu.out" "$work/host.out" && [ -z "$missing" ]; then
    echo "PASS $name $flags (exit $host_rc, $(wc -c <"$work/host.out") bytes)"
    [ $keep = 1 ] || rm -rf "$work"
    exit 0
fi
echo "FAIL $name $flags"
[ -n "$missing" ] && echo "  missing on the recompiled program's standard error:$missing"
report_difference 10
