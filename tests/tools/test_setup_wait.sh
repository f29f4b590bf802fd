#!/usr/bin/env bash
# tools/setup.sh beside another setup that holds the cache's lock: it says at once that it waits,
# and for what, instead of waiting in silence. The other setup is this script holding the lock
# of a cache of its own; setup is stopped while it still waits, before it installs anything.
set -u
root="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/cache"
exec 7>"$tmp/cache/.setup.lock"
flock 7 || { echo "FAIL the test's own lock was not taken"; exit 1; }
VK3_CACHE="$tmp/cache" bash "$root/tools/setup.sh" >"$tmp/out" 2>&1 7>&- &
setup=$!
for _ in $(seq 1 600); do grep -q "waiting" "$tmp/out" && break; sleep 0.1; done
# setup and the flock it waits in
pkill -P "$setup" 2>/dev/null
kill "$setup" 2>/dev/null
wait "$setup" 2>/dev/null
line=$(grep "waiting" "$tmp/out")
case "$line" in
  "[setup] waiting for another tools/setup.sh to finish with $tmp/cache "*".setup.lock"*) echo "setup.sh: says that it waits" ;;
  *) echo "FAIL no line that says setup waits, and for what: $(cat "$tmp/out")"; exit 1 ;;
esac
