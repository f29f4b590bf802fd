#!/usr/bin/env bash
# console.sh TEST: the game-console test on a real wine desktop, where a console program started
# with no console of its own gets a console window: there the test must pass, never skip.
# Environment: DIFF_RUN (wine), WORK (work folder).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# = 1 ] || { echo "usage: $0 TEST" >&2; exit 2; }
test_program="$1" run="${DIFF_RUN:-wine}"
work="${WORK:-$(mktemp -d)}"
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL console: $1"; [ -f "$work/log" ] && sed 's/^/  | /' "$work/log" | tail -30; exit 1; }
. "$here/own_display.sh"
timeout 300 $run "$test_program" --gtest_filter='GameConsole.*' >"$work/log" 2>&1 || fail "exit $?"
grep -q '\[  PASSED  \] 1 test' "$work/log" || fail "the test did not pass"
! grep -q 'SKIPPED' "$work/log" || fail "the test was skipped on a desktop that shows console windows"
echo "PASS console (the game lets go of the console window made for it)"
wineserver -k 2>/dev/null
rm -rf "$work"
