#!/usr/bin/env bash
# same_output.sh HOST_ARMLIFT OTHER_ARMLIFT
# The Windows armlift (OTHER_ARMLIFT, run through $DIFF_RUN, e.g. wine) must write byte for byte
# what the host's writes for the same manifest, in folders with non-ASCII names; a failing run
# must exit with the same code and the same message (line ends aside: stderr is a text stream).
# Environment: DIFF_RUN, DIFF_WORK (work folder, default a temporary one; removed on PASS).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# = 2 ] || { echo "usage: $0 HOST_ARMLIFT OTHER_ARMLIFT" >&2; exit 2; }
host="$1" other="$2" run="${DIFF_RUN:-}"
work="${DIFF_WORK:-$(mktemp -d)}"
rm -rf "$work"
dir="$work/dir ção 日本"
mkdir -p "$dir"
fail() { echo "FAIL same_output: $1"; echo "  work folder: $work"; exit 1; }

libgcc_dir="$(dirname "$(arm-none-eabi-gcc -marm -march=armv5te+fp -mfloat-abi=softfp -print-libgcc-file-name)")"
arm-none-eabi-gcc -march=armv5te -mthumb -mfloat-abi=soft -ffreestanding -nostdlib -O2 -I"$here/corpus" \
    -Wl,-Ttext=0x02000000 -Wl,--no-warn-rwx-segments "$here/thumb/interwork.c" -L"$libgcc_dir" -lgcc \
    -o "$dir/prog.elf" || fail "arm compile"
arm-none-eabi-objcopy -O binary "$dir/prog.elf" "$dir/código.bin" || fail "objcopy"
python3 "$here/manifest.py" arm-none-eabi-readelf "$dir/prog.elf" "$dir/código.bin" 0x02000000 \
    >"$dir/manifest ção.tsv" || fail "manifest"
# A hook name, so registry.cpp holds one too.
printf 'hle\tt_leaf\tleaf_hook\n' >>"$dir/manifest ção.tsv"

"$host" "$dir/manifest ção.tsv" "$dir/linux 出力" >"$work/host.out" 2>&1
host_rc=$?
$run "$other" "$dir/manifest ção.tsv" "$dir/windows 出力" >"$work/other.out" 2>&1
other_rc=$?
[ $host_rc = 0 ] || fail "host armlift exit $host_rc: $(cat "$work/host.out")"
[ $other_rc = 0 ] || fail "other armlift exit $other_rc: $(cat "$work/other.out")"
cmp -s "$work/host.out" "$work/other.out" || fail "outputs differ: $(cat "$work/host.out") / $(cat "$work/other.out")"
diff -r "$dir/linux 出力" "$dir/windows 出力" >"$work/diff" || fail "files differ: $(head -20 "$work/diff")"
files=$(ls "$dir/windows 出力" | wc -l)
[ "$files" -ge 4 ] || fail "only $files files written"

# A manifest naming a missing image: the same exit code and message.
sed '1s/código\.bin/não há.bin/' "$dir/manifest ção.tsv" >"$dir/falta ção.tsv"
"$host" "$dir/falta ção.tsv" "$dir/linux falta" >"$work/host.err" 2>&1
host_rc=$?
$run "$other" "$dir/falta ção.tsv" "$dir/windows falta" 2>&1 | tr -d '\r' >"$work/other.err"
other_rc=${PIPESTATUS[0]}
[ $host_rc = 1 ] && [ $other_rc = 1 ] || fail "missing image: exit $host_rc and $other_rc"
cmp -s "$work/host.err" "$work/other.err" || fail "messages differ: $(cat "$work/host.err") / $(cat "$work/other.err")"

echo "PASS same_output ($files files, $(cat "$dir/linux 出力"/*.cpp | wc -c) bytes of C++)"
rm -rf "$work"
