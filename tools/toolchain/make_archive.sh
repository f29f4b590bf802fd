#!/usr/bin/env bash
# make_archive.sh OUT.zip [HOST_CXX]
# The compiler archive that test installations download: a top folder "tc-host" holding the
# driver and resource compiler stand-ins over the host compiler (default: clang++, else g++),
# a target folder of the x86-64 kind, and an ARM target folder that the unpacking leaves out.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(realpath -m "$1")"
cxx="${2:-}"
if [ -z "$cxx" ]; then cxx="$(command -v clang++ || command -v g++)"; fi
case "$cxx" in /*) ;; *) cxx="$(command -v "$cxx")" ;; esac
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tc-host/bin" "$tree/tc-host/x86_64-w64-mingw32/lib" "$tree/tc-host/armv7-w64-mingw32/lib"
for tool in x86_64-w64-mingw32-clang++ x86_64-w64-mingw32-windres; do
    sed "s|@HOST_CXX@|'$cxx'|" "$here/$tool" >"$tree/tc-host/bin/$tool.exe"
    chmod 755 "$tree/tc-host/bin/$tool.exe"
done
echo "x86-64 target files" >"$tree/tc-host/x86_64-w64-mingw32/lib/README"
echo "ARM target files: not installed" >"$tree/tc-host/armv7-w64-mingw32/lib/README"
rm -f "$out"
(cd "$tree" && zip -qrX "$out" tc-host)
