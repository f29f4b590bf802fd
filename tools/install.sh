#!/usr/bin/env bash
# tools/install.sh BUILD DEST [--demo]: lays out a launcher installation in DEST from a build:
# the launcher as vk3-frontend.exe, the SDK (tools/build.py --sdk) with the demo program's
# module-manifest template and a compiler archive over the host compiler, described in
# sdk/toolchain.txt relative to the installation, the achievement definitions with their icons
# (achievements/), the modders' guide (docs/modding/) and demo.nds. --demo installs the
# launcher that accepts demo.nds as the game's dump (vk3_frontend_road) instead of vk3-frontend.
# The player's own files (tkvp.ini, saves/, mods/, screenshots/, the package and the built game)
# are left as they are. The SDK and the achievements are laid out again only when what they
# are made from, or what they hold, changed (a list of both, names, sizes and times, kept in
# each as .made-from).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "$1")" dest="$(realpath -m "$2")"
demo="$build/tests/launcher/road"
launcher="$build/launcher/vk3-frontend"
if [ "${3:-}" = --demo ]; then
  launcher="$build/tests/launcher/vk3_frontend_road"
  [ -f "$demo/road.nds" ] || { echo "install: $demo/road.nds is not built" >&2; exit 1; }
fi
for f in "$launcher" "$build/recompiler/armlift" "$build/tools/dsd/dsd.exe"; do
    [ -x "$f" ] || { echo "install: $f is not built" >&2; exit 1; }
done
mkdir -p "$dest"
cmp -s "$launcher" "$dest/vk3-frontend.exe" ||
  { cp "$launcher" "$dest/vk3-frontend.exe.tmp" && mv -f "$dest/vk3-frontend.exe.tmp" "$dest/vk3-frontend.exe"; }

# What a folder is made from, as one line per file (path, size, modification time): equal
# lists mean nothing to redo. A missing input is listed as missing.
inputs() {
  local p
  for p in "$@"; do
    if [ -e "$p" ]; then
      find -L "$p" -type f -printf '%p %s %T@\n' | LC_ALL=C sort
    else
      echo "$p missing"
    fi
  done
}
# The folder's own files as they are now, so that one changed or lost there is made again.
contents() { find "$1" -type f ! -name .made-from -printf '%P %s %T@\n' | LC_ALL=C sort; }
# up_to_date FOLDER LIST: FOLDER was made from LIST and has not changed since.
up_to_date() {
  [ -f "$1/.made-from" ] && [ "$(cat "$1/.made-from")" = "$(printf '%s\n--\n' "$2"; contents "$1")" ]
}
made_from() { { printf '%s\n--\n' "$2"; contents "$1"; } >"$1/.made-from"; }

# Without the ARM cross compiler there is no demo program; build.py then writes a template
# naming the main program alone.
template=()
[ -f "$demo/manifest.tsv" ] && template=(--manifest "$demo/manifest.tsv")
deps="$(sed -n 's/^VK3_DEPS:PATH=//p' "$build/CMakeCache.txt")"
sdk_inputs="$(printf '%s\n' "args ${template[*]}"
  inputs "$root/sdk" "$root/core" "$root/ui" "$root/tools/build.py" "$root/tools/toolchain" "$build/assets" \
         "$build/recompiler/armlift" "$build/tools/dsd/dsd.exe" "$deps/imgui" "$deps/sdl3" "$deps/rubik" \
         /usr/include/stb "${template[@]:1}")"
if up_to_date "$dest/sdk" "$sdk_inputs"; then
  echo "[install] sdk/ is up to date"
else
  rm -f "$dest/sdk/.made-from"
  python3 "$root/tools/build.py" --sdk "$dest/sdk" --build "$build" --no-build "${template[@]}"
  made_from "$dest/sdk" "$sdk_inputs"
fi
# What the product ships beside the launcher is replaced whole, as an update replaces it.
achievement_inputs="$(inputs "$root/tools/achievements.py" "$root/assets/achievements")"
if up_to_date "$dest/achievements" "$achievement_inputs"; then
  echo "[install] achievements/ is up to date"
else
  rm -rf "$dest/achievements"
  python3 "$root/tools/achievements.py" "$dest/achievements"
  made_from "$dest/achievements" "$achievement_inputs"
fi
rm -rf "$dest/docs/modding"
mkdir -p "$dest/docs"
cp -r "$root/docs/modding" "$dest/docs/modding"
[ -f "$demo/road.nds" ] && { cmp -s "$demo/road.nds" "$dest/demo.nds" || cp "$demo/road.nds" "$dest/demo.nds"; }
retail="$(sed -n 's/^VK3_RETAIL_SHA1:STRING=//p' "$build/CMakeCache.txt")"
if [ "${3:-}" != --demo ] && [ "$retail" = 0000000000000000000000000000000000000000 ]; then
  echo "[install] this launcher refuses every dump: the build setting VK3_RETAIL_SHA1 names none;" \
       "tools/run.sh --demo installs one that accepts demo.nds"
elif [ "${3:-}" != --demo ]; then
  echo "[install] this launcher accepts the dump whose SHA-1 is $retail (build setting VK3_RETAIL_SHA1)"
fi
if [ "${3:-}" = --demo ]; then
  echo "[install] this launcher accepts demo.nds (SHA-1 $(sha1sum "$dest/demo.nds" | cut -c1-40)) as the game's dump;" \
       "tools/run.sh without --demo installs one that takes only the digests of the build settings"
fi
echo "[install] installation ready in $dest"
