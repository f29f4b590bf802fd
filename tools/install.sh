#!/usr/bin/env bash
# tools/install.sh BUILD DEST: lays out a launcher installation in DEST from a build: the
# launcher as vk3-frontend.exe, and the stand-in SDK (runtime, stand-in game, armlift, dsd) with
# the demo program's module-manifest template and a compiler archive over the host compiler,
# described in sdk/toolchain.txt as a file:// download. The player's own files (tkvp.ini,
# saves/, mods/, screenshots/, the package and the built game) are left as they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "$1")" dest="$(realpath -m "$2")"
demo="$build/tests/launcher/road"
for f in "$build/launcher/vk3-frontend" "$build/recompiler/armlift" "$build/tools/dsd/dsd.exe"; do
    [ -x "$f" ] || { echo "install: $f is not built" >&2; exit 1; }
done
mkdir -p "$dest"
cp "$build/launcher/vk3-frontend" "$dest/vk3-frontend.exe.tmp" && mv -f "$dest/vk3-frontend.exe.tmp" "$dest/vk3-frontend.exe"
template="$demo/manifest.tsv"
if [ ! -f "$template" ]; then
    # Without the ARM cross compiler there is no demo program: a template naming the main
    # program alone still lets armlift run on whatever the extraction gives.
    template="$(mktemp)"
    trap 'rm -f "$template"' EXIT
    printf 'module\tmain\t0x02000000\t{modules}/arm9/arm9.bin\n' >"$template"
fi
CC="${CC:-cc}" bash "$root/tools/sdk/stage.sh" "$dest/sdk" "$build/recompiler/armlift" "$build/tools/dsd/dsd.exe" "$template"
bash "$root/tools/toolchain/make_archive.sh" "$dest/sdk/tc-host.zip"
{
    echo "url=file://$dest/sdk/tc-host.zip"
    echo "sha256=$(sha256sum "$dest/sdk/tc-host.zip" | cut -c1-64)"
    echo "size=$(stat -c %s "$dest/sdk/tc-host.zip")"
    echo "dir=tc-host"
} >"$dest/sdk/toolchain.txt"
[ -f "$demo/road.nds" ] && cp "$demo/road.nds" "$dest/demo.nds"
echo "[install] installation ready in $dest"
