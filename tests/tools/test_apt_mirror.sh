#!/usr/bin/env bash
# tools/apt_mirror.sh against fake apt configuration folders: the archive of the wanted suite
# in apt's reading order, both source formats, and a clear stop when there is none.
set -u
script="$1/tools/apt_mirror.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0 failed=0

# case NAME EXPECTED-OUTPUT EXPECTED-EXIT: runs the script on $tmp/NAME for the suite bookworm
check() {
  local out code
  out=$(bash "$script" "$tmp/$1" bookworm 2>"$tmp/err"); code=$?
  if [ "$out" = "$2" ] && [ "$code" = "$3" ]; then passed=$((passed + 1))
  else failed=$((failed + 1)); echo "FAIL $1: got '$out' ($code), want '$2' ($3); stderr: $(cat "$tmp/err")"; fi
}

mkdir -p "$tmp/deb822/sources.list.d"
cat > "$tmp/deb822/sources.list.d/debian.sources" <<'S'
Types: deb
# a comment naming http://old.invalid/debian
URIs: http://mirror-a.invalid/debian/
Suites: bookworm bookworm-updates
Components: main

Types: deb
URIs: http://mirror-a.invalid/debian-security
Suites: bookworm-security
Components: main
S
check deb822 http://mirror-a.invalid/debian 0

# security listed first, a disabled stanza, then the archive under a path of its own
mkdir -p "$tmp/order/sources.list.d"
cat > "$tmp/order/sources.list.d/a.sources" <<'S'
Types: deb
URIs: http://sec.invalid/debian-security
Suites: bookworm-security

Enabled: no
Types: deb
URIs: http://off.invalid/debian
Suites: bookworm
S
cat > "$tmp/order/sources.list.d/b.sources" <<'S'
Types: deb deb-src
URIs: https://proxy.invalid/repositories/debian-remote http://second.invalid/debian
Suites: bookworm
S
check order https://proxy.invalid/repositories/debian-remote 0

# one-line format in sources.list comes before sources.list.d; options in brackets
mkdir -p "$tmp/oneline/sources.list.d"
cat > "$tmp/oneline/sources.list" <<'S'
# deb http://commented.invalid/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://line.invalid/debian bookworm main
S
printf 'Types: deb\nURIs: http://later.invalid/debian\nSuites: bookworm\n' > "$tmp/oneline/sources.list.d/debian.sources"
check oneline http://line.invalid/debian 0

# other repositories only, or disabled files: no answer, and a message
mkdir -p "$tmp/none/sources.list.d"
echo 'deb https://vendor.invalid/apt cloud-bookworm main' > "$tmp/none/sources.list.d/vendor.list"
printf 'Types: deb\nURIs: http://x.invalid/debian\nSuites: bookworm\n' > "$tmp/none/sources.list.d/debian.sources.disabled"
check none "" 1
if ! grep -q 'no apt source' "$tmp/err"; then failed=$((failed + 1)); echo "FAIL none: no message"; fi
check missing "" 1

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
