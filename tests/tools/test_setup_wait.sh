#!/usr/bin/env bash
# tools/setup.sh beside another setup that holds the cache's lock: it says at once that it waits,
# and for what, instead of waiting in silence. The other setup is a flock of the test's own on a
# cache of its own; setup is stopped while it still waits, before it installs anything.
set -u
root="$1"
tmp=$(mktemp -d)
holder=""
cleanup() { [ -n "$holder" ] && kill "$holder" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
mkdir -p "$tmp/cache"
exec 8>"$tmp/held"
flock "$tmp/cache/.setup.lock" sh -c 'echo held >&8; exec sleep 600' &
holder=$!
# the lock is taken once the holder has said so
for _ in $(seq 1 600); do [ -s "$tmp/held" ] && break; sleep 0.1; done
[ -s "$tmp/held" ] || { echo "FAIL the test's own lock was not taken"; exit 1; }
VK3_CACHE="$tmp/cache" bash "$root/tools/setup.sh" >"$tmp/out" 2>&1 &
setup=$!
for _ in $(seq 1 600); do grep -q "waiting" "$tmp/out" && break; sleep 0.1; done
kill "$setup" 2>/dev/null
wait "$setup" 2>/dev/null
line=$(grep "waiting" "$tmp/out")
case "$line" in
  "[setup] waiting for another tools/setup.sh to finish with $tmp/cache "*".setup.lock"*) echo "setup.sh: says that it waits" ;;
  *) echo "FAIL no line that says setup waits, and for what: $(cat "$tmp/out")"; exit 1 ;;
esac
