#!/usr/bin/env bash
# tools/test.sh [build dir] [--windows] [cmake options...]: build everything, then run every test.
# With --windows the Windows build's tests run under wine, in the prefix setup.sh --windows made.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
bash "$root/tools/build.sh" "$build" "$@"
export VK3_UPDATE_API="http://127.0.0.1:9/"   # nothing started by a test reaches out
extra=()
if [ "${1:-}" = --windows ]; then
  . "$root/tools/wine_env.sh"
  # Known failures under wine are listed, with their reasons, in tests/wine_known_failures.txt.
  known=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' -e 's/.*/^&$/' "$root/tests/wine_known_failures.txt" | paste -sd'|')
  [ -z "$known" ] || extra+=(-E "$known")
  echo "[test] under wine, leaving out $(grep -c '^[^#[:space:]]' "$root/tests/wine_known_failures.txt") known failures (tests/wine_known_failures.txt)"
  # wine may hold an ended test's output pipe open (a desktop process left behind), or an ended
  # child's folder, for a while: such a test gets a second try
  extra+=(--repeat until-pass:2 --timeout 300)
fi
cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 900 "${extra[@]}"
