#!/usr/bin/env bash
# tools/install.sh over a build: the installation carries what the product ships beside the
# launcher (the achievement definitions with their icons, the modders' guide), replaces an older
# copy of them, leaves the player's files alone, and on a later run redoes only what changed.
set -u
root="$1" build="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { failed=$((failed + 1)); echo "FAIL $*"; }
inst="$tmp/inst"

mkdir -p "$inst/achievements" "$inst/saves" "$inst/docs/modding"
echo '{"achievements": []}' > "$inst/achievements/achievements.json"
echo 'stale' > "$inst/achievements/gone.png"
echo 'stale' > "$inst/docs/modding/OLD.md"
echo 'a save' > "$inst/saves/mine-1.sav"
echo '[game]' > "$inst/tkvp.ini"
bash "$root/tools/install.sh" "$build" "$inst" > "$tmp/out" 2>&1 || fail "install.sh: $(cat "$tmp/out")"

cmp -s "$root/assets/achievements/achievements.json" "$inst/achievements/achievements.json" ||
  fail "achievements.json is not the product's"
[ -e "$inst/achievements/gone.png" ] && fail "an old icon stayed"
[ -e "$inst/docs/modding/OLD.md" ] && fail "an old page of the guide stayed"
icons=$(python3 -c 'import json, sys
for a in json.load(open(sys.argv[1]))["achievements"]: print(a["icon"])' "$inst/achievements/achievements.json")
[ -n "$icons" ] || fail "no icons named"
for icon in $icons; do
  [ "$(head -c 8 "$inst/achievements/$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "$icon is not a PNG"
done
for doc in MODS.md MODS.pt-BR.md example/mod.ini example/settings.json; do
  cmp -s "$root/docs/modding/$doc" "$inst/docs/modding/$doc" || fail "docs/modding/$doc"
done
[ "$(cat "$inst/saves/mine-1.sav")" = "a save" ] || fail "the save changed"
[ "$(cat "$inst/tkvp.ini")" = "[game]" ] || fail "tkvp.ini changed"
[ -x "$inst/vk3-frontend.exe" ] || fail "no launcher"
# the compiler archive is named relative to the installation, so a moved one still finds it
grep -qx 'url=file:sdk/tc-host.zip' "$inst/sdk/toolchain.txt" ||
  fail "toolchain.txt names no archive inside the installation: $(grep '^url=' "$inst/sdk/toolchain.txt")"
[ -f "$inst/sdk/tc-host.zip" ] || fail "no compiler archive in sdk/"

# A second run over an unchanged build leaves the SDK and the icons as they are; one lost from
# the installation is made again.
listing() { find "$inst/sdk" "$inst/achievements" -printf '%P %s %T@\n' | LC_ALL=C sort; }
before=$(listing)
bash "$root/tools/install.sh" "$build" "$inst" > "$tmp/out" 2>&1 || fail "install.sh again: $(cat "$tmp/out")"
[ "$(listing)" = "$before" ] || fail "the second run laid out the SDK or the achievements again"
icon=$(echo "$icons" | head -n 1)
rm "$inst/achievements/$icon" "$inst/sdk/version.txt"
bash "$root/tools/install.sh" "$build" "$inst" > "$tmp/out" 2>&1 || fail "install.sh after a loss: $(cat "$tmp/out")"
[ -f "$inst/achievements/$icon" ] || fail "a lost icon was not drawn again"
cmp -s "$root/sdk/version.txt" "$inst/sdk/version.txt" || fail "a lost sdk/version.txt was not laid out again"
[ "$failed" = 0 ] && echo "install.sh: all checks passed"
exit $((failed > 0))
