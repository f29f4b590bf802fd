#!/usr/bin/env bash
# stage.sh DEST ARMLIFT DSD MANIFEST_TEMPLATE
# Lays out the stand-in SDK folder that test installations get as sdk/: the project's sdk/
# (this platform's runtime files only), the part of the core library the stand-in game uses as
# its ui/ sources, the stand-in SDL3 import library built with the host C compiler ($CC, cc),
# the given module-manifest template, and the two tools in bin/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dest="$1" armlift="$2" dsd="$3" manifest="$4"
mine=posix other=windows
case "$(uname -s)" in MINGW* | MSYS* | CYGWIN*) mine=windows other=posix ;; esac

rm -rf "$dest"
mkdir -p "$dest/include/kiln" "$dest/runtime" "$dest/ui" "$dest/bin" "$dest/sdl3/lib"
cp "$root/sdk/version.txt" "$dest/version.txt"
cp "$manifest" "$dest/manifest.tsv"
cp "$root"/sdk/include/kiln/*.h "$dest/include/kiln/"
for f in "$root"/sdk/runtime/*.cpp; do
    case "$f" in *_$other.cpp) continue ;; esac
    cp "$f" "$dest/runtime/"
done
for h in blz files log nitro rom; do cp "$root/core/include/kiln/$h.h" "$dest/include/kiln/"; done
for f in blz files log nitro_overlays rom_image "platform_$mine"; do
    cp "$root/core/$f.cpp" "$dest/ui/"
done
cp "$root/core/platform.h" "$dest/ui/"
cp -r "$root/sdk/game" "$dest/game"
cp -r "$root/sdk/sdl3/include" "$dest/sdl3/include"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for f in "$root"/sdk/sdl3/stand_in/*.c; do
    case "$f" in *_$other.c) continue ;; esac
    ${CC:-cc} -O2 -c "$f" -o "$work/$(basename "$f" .c).o"
done
ar rcs "$dest/sdl3/lib/libSDL3.dll.a" "$work"/*.o
cp "$armlift" "$dest/bin/armlift.exe"
cp "$dsd" "$dest/bin/dsd.exe"
