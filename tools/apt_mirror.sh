#!/usr/bin/env bash
# tools/apt_mirror.sh [apt config folder] [suite]: prints the address of the Debian archive
# that this machine's apt sources use for the suite (default: this system's codename), the
# first one in apt's reading order; with none, says so and exits 1.
set -euo pipefail
etc="${1:-/etc/apt}"
suite="${2:-}"
if [ -z "$suite" ] && [ -r /etc/os-release ]; then
  suite=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
fi
[ -n "$suite" ] || { echo "apt_mirror: cannot tell this system's Debian release (no VERSION_CODENAME in /etc/os-release)" >&2; exit 1; }

files=()
[ -f "$etc/sources.list" ] && files+=("$etc/sources.list")
while IFS= read -r f; do files+=("$f"); done < <(
  find "$etc/sources.list.d" -maxdepth 1 -type f \( -name '*.list' -o -name '*.sources' \) 2>/dev/null | LC_ALL=C sort)

mirror=""
for f in ${files[@]+"${files[@]}"}; do
  case "$f" in
    *.sources)
      # deb822 stanzas: Types, URIs, Suites, Enabled; blank lines end a stanza
      mirror=$(awk -v want="$suite" '
        function flush() {
          if (enabled && types ~ /(^| )deb(-src)?( |$)/ && (" " suites " ") ~ (" " want " ") && uris != "") {
            split(uris, u, " "); print u[1]; found = 1; exit
          }
          types = ""; uris = ""; suites = ""; enabled = 1
        }
        BEGIN { enabled = 1 }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        {
          key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^[ \t]+/, "")
          if (key == "types") types = $0
          else if (key == "uris") uris = $0
          else if (key == "suites") suites = $0
          else if (key == "enabled" && tolower($0) == "no") enabled = 0
        }
        END { if (!found) flush() }' "$f")
      ;;
    *)
      # one-line entries: deb [options] uri suite components...
      mirror=$(awk -v want="$suite" '
        /^[ \t]*deb(-src)?[ \t]/ {
          line = $0; sub(/^[ \t]*deb(-src)?[ \t]+/, "", line)
          if (line ~ /^\[/) sub(/^\[[^]]*\][ \t]*/, "", line)
          split(line, f, /[ \t]+/)
          if (f[2] == want) { print f[1]; exit }
        }' "$f")
      ;;
  esac
  [ -z "$mirror" ] || break
done
if [ -z "$mirror" ]; then
  echo "apt_mirror: no apt source in $etc names the Debian suite $suite" >&2
  exit 1
fi
printf '%s\n' "${mirror%/}"
