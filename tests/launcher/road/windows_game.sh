#!/usr/bin/env bash
# windows_game.sh ROAD_DIR WORK_DIR: the Windows game from the Windows SDK (ROAD_DIR/sdk) and the
# road's ARM program, built as the launcher builds it, but with the compiler archive that
# toolchain.txt names (Debian's clang for x86_64-w64-mingw32, lld, llvm-windres), then run under
# wine: it must print what qemu-arm prints, end with 0 and log qemu-arm's exit code as the
# program's, carry the application manifest, and keep XInput loaded to its end. The work folder is emptied first and kept for a
# look after a failure. Exit 77 (skipped) without wine or clang.
set -euo pipefail
road="$(realpath "$1")"
work="$(realpath -m "$2")"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
sdk="$road/sdk"
for tool in wine clang++ qemu-arm unzip; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: skipped"; exit 77; }
done
. "$root/tools/wine_env.sh"

rm -rf "$work" && mkdir -p "$work/cache/modules/arm9" "$work/cache/modules/arm9_overlays" "$work/toolchain"
cd "$work"
log="$work/log"
step() { printf '[road] %s\n' "$*"; }
fail() { echo "FAIL: $1"; [ -f "$log" ] && tail -40 "$log"; echo "work folder: $work"; exit 1; }
: >"$log"

# The installation: the player's cartridge image (a raw dump serves as tkvp.pak), the code
# modules as the extraction leaves them, the compiler unpacked from its archive.
cp "$road/road.nds" tkvp.pak
cp "$road/arm9.bin" cache/modules/arm9/arm9.bin
cp "$road/ov000.bin" cache/modules/arm9_overlays/ov000.bin
value() { sed -n "s/^$1=//p" "$sdk/toolchain.txt" | head -1 | tr -d '\r'; }
url="$(value url)" dir="$(value dir)"
archive="${url#file://}"
[ "$archive" != "$url" ] && [ -f "$archive" ] || fail "toolchain.txt names no local archive: $url"
[ "$(sha256sum "$archive" | cut -c1-64)" = "$(value sha256)" ] || fail "the compiler archive does not match toolchain.txt"
unzip -q "$archive" -d toolchain
cxx="$work/toolchain/$dir/bin/x86_64-w64-mingw32-clang++.exe"
windres="${cxx%clang++*}windres.exe"

build="$work/cache/build/"
mkdir -p "${build}obj"
sed "s|{modules}|$work/cache/modules|g" "$sdk/manifest.tsv" >"${build}manifest.tsv"
step "armlift.exe under wine"
wine "$sdk/bin/armlift.exe" "${build}manifest.tsv" "${build}gen" >>"$log" 2>&1 || fail "armlift.exe"

# The compile table: generated code, runtime, toolkit, Dear ImGui, the game's main.cpp, with the
# launcher's base and extra arguments.
base=(-std=c++20 -fno-stack-protector "-I${sdk}/include" "-I${sdk}/imgui" "-I${sdk}/sdl3/include")
mkdir -p "$work/jobs"
objects=()
add() {  # <source> <object name> <extra arguments...>: one compile job, a small script
    local src="$1" obj="${build}obj/$2.o"
    shift 2
    printf '%q ' "$cxx" "${base[@]}" "$@" -c "$src" -o "$obj" >"$work/jobs/$(printf '%03d' ${#objects[@]}).sh"
    objects+=("$obj")
}
for f in "${build}gen"/*.cpp; do add "$f" "gen_$(basename "$f" .cpp)" -O1 -w -fno-strict-aliasing "-I${build}gen"; done
for f in "$sdk"/runtime/*.cpp; do add "$f" "rt_$(basename "$f" .cpp)" -O2 -DNDEBUG; done
for f in "$sdk"/ui/*.cpp; do add "$f" "ui_$(basename "$f" .cpp)" -O2 -DNDEBUG; done
for f in "$sdk"/imgui/*.cpp; do add "$f" "imgui_$(basename "$f" .cpp)" -O2 -DNDEBUG; done
add "$sdk/game/main.cpp" main -O2 -DNDEBUG
threads=$(( $(nproc) * 4 / 5 ))
[ "$threads" -ge 1 ] || threads=1
step "compiling ${#objects[@]} files on $threads threads"
start=$(date +%s)
ls "$work"/jobs/*.sh | xargs -P "$threads" -n 1 sh -c 'bash "$0" || { echo "FAILED: $(cat "$0")"; exit 255; }' \
    >>"$log" 2>&1 || fail "compile"
step "compiled in $(( $(date +%s) - start )) s"

"$windres" "$sdk/game/icon.rc" -O coff -o "${build}obj/icon.o" >>"$log" 2>&1 || fail "windres"
objects+=("${build}obj/icon.o")
for obj in "${objects[@]}"; do printf '"%s"\n' "$obj"; done >"${build}objects.rsp"
"$cxx" -o tkvp.exe.tmp "@${build}objects.rsp" -static "$sdk/sdl3/lib/libSDL3.dll.a" -lshell32 \
    -Wl,--disable-dynamicbase -Wl,--large-address-aware >>"$log" 2>&1 || fail "link"
mv tkvp.exe.tmp tkvp.exe
file tkvp.exe | grep -q 'PE32+ executable (console) x86-64' || fail "tkvp.exe is not a Windows x64 program: $(file tkvp.exe)"
# the icon's first image is among the program's resources
python3 - "$sdk/game/icon.ico" tkvp.exe <<'PY' || fail "the icon is not linked in"
import struct, sys
ico = open(sys.argv[1], "rb").read()
size, offset = struct.unpack_from("<II", ico, 6 + 8)
sys.exit(ico[offset:offset + size] not in open(sys.argv[2], "rb").read())
PY
# the application manifest from game/icon.rc
python3 "$root/tests/wine/pe_manifest.py" tkvp.exe >>"$log" || fail "the application manifest is not linked in"
# SDL3.dll beside the game, as in an installation
cp "$sdk/sdl3/lib/SDL3.dll" .

step "tkvp.exe under wine"
set +e
qemu-arm -cpu arm946 "$road/main.elf" >want.out 2>>"$log"
want=$?
WINEPATH= SDL_VIDEO_DRIVER=offscreen VK3_GAME_QUIT=1 WINEDEBUG=-all,+loaddll wine ./tkvp.exe >game.out 2>game.err
got=$?
set -e
# SDL frees the controller library at its end, under a thread of the library's own that still
# runs under wine: the game keeps it loaded.
grep -i 'Unloaded module .*xinput' game.err >>"$log" && fail "XInput was unloaded at the game's end (game.err)"
# The game's standard output is in text mode: each line feed the program writes is CR LF.
python3 - want.out game.out <<'PY' || fail "the outputs differ (want.out, game.out, game.err)"
import sys
want = open(sys.argv[1], "rb").read()
got = open(sys.argv[2], "rb").read()
if not want or got != want.replace(b"\n", b"\r\n"):
    print("qemu-arm:", want[:400])
    print("tkvp.exe:", got[:400])
    sys.exit(1)
PY
# A quit after a run without a fault is no error; the program's own status is a line of the log.
[ "$want" != 0 ] || fail "qemu-arm's exit code is 0: the road's program should end with its own status"
[ "$got" = 0 ] || fail "tkvp.exe ended with $got, not 0"
[ -f logs/tkvp.log ] || fail "the game wrote no logs/tkvp.log"
status="$(tr -d '\r' <logs/tkvp.log | sed -n 's/^\[game\] the program ended with exit code \([0-9]*\)$/\1/p' | tail -1)"
[ "$status" = "$want" ] || fail "the log names the program's exit code '$status', qemu-arm's is $want (logs/tkvp.log)"
echo "PASS: tkvp.exe (Windows, $(stat -c %s tkvp.exe) bytes) printed what qemu-arm prints ($(wc -l <want.out) lines), exit code $got, the program's $status"
