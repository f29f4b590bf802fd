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
retry=
if [ "${1:-}" = --windows ]; then
  . "$root/tools/wine_env.sh"
  # wine's desktop process is started by the first program that needs it, takes that program's
  # standard error, and ends a second after the last program leaves: a test that started it
  # stays unfinished for ctest, its output open, while other tests keep the desktop busy (up to
  # the time-out). A program that leads nowhere starts it and holds it until the tests end;
  # a line on its input ends it.
  desktop="$(mktemp -d)"
  mkfifo "$desktop/hold"
  wine cmd /c "rundll32.exe user32.dll,MessageBeep & echo up & set /p _=" <>"$desktop/hold" >"$desktop/out" 2>/dev/null &
  trap '{ echo >&3; } 3<>"$desktop/hold"; rm -rf "$desktop"' EXIT   # read-write: never blocks
  for _ in $(seq 600); do grep -q up "$desktop/out" && break; sleep 0.1; done
  # Known failures under wine are listed, with their reasons, in tests/wine_known_failures.txt.
  known=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' -e 's/.*/^&$/' "$root/tests/wine_known_failures.txt" | paste -sd'|')
  [ -z "$known" ] || extra+=(-E "$known")
  echo "[test] under wine, leaving out $(grep -c '^[^#[:space:]]' "$root/tests/wine_known_failures.txt") known failures (tests/wine_known_failures.txt)"
  # A second try, for what wine itself does now and then under load: it holds an ended test's
  # output pipe or an ended child's folder open for a while, or ends a test program during its
  # start-up, before any of its code ran (exit code 1 within milliseconds, nothing printed). The
  # tests that needed it are named, so that no other failure passes unseen.
  retry=1
  extra+=(--timeout 300)
fi
cd "$build"
runs=(ctest --output-on-failure -j"$(nproc)" --timeout 900 "${extra[@]}")
[ -z "$retry" ] && exec "${runs[@]}"
failed_log="$PWD/Testing/Temporary/LastTestsFailed.log"
rm -f "$failed_log"
"${runs[@]}" && { echo "[test] no test needed a second try"; exit 0; }
# ctest lists the failed tests as "number:name"; none listed: ctest itself failed
[ -s "$failed_log" ] || { echo "[test] ctest failed before any test did: no second try"; exit 1; }
listed() { cut -d: -f2- "$failed_log" | paste -sd, | sed 's/,/, /g'; }
names=$(listed)
count=$(grep -c . "$failed_log")
echo "[test] $count test(s) failed their first try: $names"
"${runs[@]}" --rerun-failed || { echo "[test] failed again on their second try: $(listed)"; exit 1; }
echo "[test] $count test(s) needed a second try: $names"
