#!/usr/bin/env bash
# make_archive.sh OUT.zip [HOST_CXX]
# The compiler archive that test installations download: a top folder "tc-host" holding the
# driver and resource compiler stand-ins over the host compiler (default: clang++, else g++),
# a target folder of the x86-64 kind, and an ARM target folder that the unpacking leaves out.
#
# make_archive.sh --mingw OUT.zip
# The same shape over Debian's clang for x86_64-w64-mingw32, lld and llvm-windres ("tc-mingw"):
# it makes real Windows programs, the game the Windows SDK describes, but runs on this machine.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mingw=no
if [ "${1:-}" = --mingw ]; then mingw=yes; shift; fi
out="$(realpath -m "$1")"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
if [ $mingw = yes ]; then
    top=tc-mingw
    clang="$(command -v clang++)" || { echo "make_archive.sh: clang++ is missing" >&2; exit 1; }
    windres="$(command -v llvm-windres || ls /usr/lib/llvm-*/bin/llvm-windres 2>/dev/null | sort -V | tail -1)"
    gcc_dir="$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix 2>/dev/null | sort -V | tail -1)"
    [ -n "$windres" ] || { echo "make_archive.sh: llvm-windres is missing (Debian package llvm)" >&2; exit 1; }
    [ -n "$gcc_dir" ] || { echo "make_archive.sh: no mingw-w64 GCC of the posix thread model" >&2; exit 1; }
    subst="s|@CLANG@|'$clang'|; s|@WINDRES@|'$windres'|; s|@GCC_DIR@|'$gcc_dir'|"
    from="$here/mingw"
else
    top=tc-host
    cxx="${2:-}"
    if [ -z "$cxx" ]; then cxx="$(command -v clang++ || command -v g++)"; fi
    case "$cxx" in /*) ;; *) cxx="$(command -v "$cxx")" ;; esac
    subst="s|@HOST_CXX@|'$cxx'|"
    from="$here"
fi
mkdir -p "$tree/$top/bin" "$tree/$top/x86_64-w64-mingw32/lib" "$tree/$top/armv7-w64-mingw32/lib"
for tool in x86_64-w64-mingw32-clang++ x86_64-w64-mingw32-windres; do
    sed "$subst" "$from/$tool" >"$tree/$top/bin/$tool.exe"
    chmod 755 "$tree/$top/bin/$tool.exe"
done
echo "x86-64 target files" >"$tree/$top/x86_64-w64-mingw32/lib/README"
echo "ARM target files: not installed" >"$tree/$top/armv7-w64-mingw32/lib/README"
rm -f "$out"
(cd "$tree" && zip -qrX "$out" "$top")
