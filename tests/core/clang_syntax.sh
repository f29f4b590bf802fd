#!/usr/bin/env bash
# clang_syntax.sh FLAGS_FILE HEADERS_FILE SOURCES_FILE: parses every listed header (together, in
# one translation unit) and every listed source with clang++ in C++20, with the flags (one a
# line) the build uses. The game is built with clang, so what the SDK ships must compile there
# too, not only with GCC. Exit 77 (skipped) without clang++.
set -uo pipefail
clang=""
for c in clang++ clang++-16 clang++-15 clang++-14; do
    if command -v "$c" >/dev/null; then clang="$c"; break; fi
done
if [ -z "$clang" ]; then echo "clang++ not found: skipped"; exit 77; fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
while IFS= read -r h; do [ -n "$h" ] && printf '#include "%s"\n' "$h"; done < "$2" > "$work/headers.cpp"
{ printf '%s\0' "$work/headers.cpp"; while IFS= read -r f; do [ -n "$f" ] && printf '%s\0' "$f"; done < "$3"; } > "$work/list"
export clang flags="$1"
# xargs runs them all and exits non-zero when any failed
xargs -0 -P4 -n1 sh -c '"$clang" -std=c++20 -fsyntax-only -Wall -Wextra -Werror @"$flags" "$0" 2>&1 >/dev/null || { echo "FAILED: $0"; exit 1; }' < "$work/list"
status=$?
[ $status -eq 0 ] && echo "$(tr -cd '\0' < "$work/list" | wc -c) translation units parse with $clang"
exit $status
