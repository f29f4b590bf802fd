#!/usr/bin/env bash
# tools/install.sh BUILD DEST: lays out a launcher installation in DEST from a build: the
# launcher as vk3-frontend.exe, the SDK (tools/build.py --sdk) with the demo program's
# module-manifest template and a compiler archive over the host compiler, described in
# sdk/toolchain.txt as a file:// download, the achievement definitions with their icons
# (achievements/) and the modders' guide (docs/modding/). The player's own files (tkvp.ini,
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
# Without the ARM cross compiler there is no demo program; build.py then writes a template
# naming the main program alone.
template=()
[ -f "$demo/manifest.tsv" ] && template=(--manifest "$demo/manifest.tsv")
python3 "$root/tools/build.py" --sdk "$dest/sdk" --build "$build" --no-build "${template[@]}"
# What the product ships beside the launcher is replaced whole, as an update replaces it.
rm -rf "$dest/achievements" "$dest/docs/modding"
python3 "$root/tools/achievements.py" "$dest/achievements"
mkdir -p "$dest/docs"
cp -r "$root/docs/modding" "$dest/docs/modding"
[ -f "$demo/road.nds" ] && cp "$demo/road.nds" "$dest/demo.nds"
echo "[install] installation ready in $dest"
