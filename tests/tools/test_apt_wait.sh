#!/usr/bin/env bash
# tools/apt_wait.sh beside another program that holds a package manager's lock the way apt and
# dpkg do (an fcntl write lock): the command waits, setup says once that it waits, and the
# command runs once the lock is let go; so does a command that failed because the lock was taken
# between the look and its own try. The locks are files of the test's own.
set -u
root="$1"
tmp=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT
fail() { echo "FAIL $*"; exit 1; }
waiting="[setup] waiting for the package manager: another program holds its lock"

hold() {  # <lock file>: an fcntl write lock, held until $tmp/let-go exists
  rm -f "$tmp/let-go" "$tmp/holding"
  python3 -c '
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
open(sys.argv[2] + "/holding", "w").close()
while not os.path.exists(sys.argv[2] + "/let-go"):
    time.sleep(0.05)
' "$1" "$tmp" &
  holder=$!
  for _ in $(seq 1 600); do [ -e "$tmp/holding" ] && return; sleep 0.1; done
  fail "the test's own lock was not taken"
}
let_go() { touch "$tmp/let-go"; wait "$holder"; holder=""; }
await() {  # <text>: until the output holds it
  for _ in $(seq 1 600); do grep -qF "$1" "$tmp/out" && return; sleep 0.1; done
  fail "no \"$1\" in: $(cat "$tmp/out")"
}
export VK3_APT_LOCKS="$tmp/missing:$tmp/lists-lock:$tmp/frontend-lock"
: >"$tmp/lists-lock"

# held from the start: nothing runs until it is let go
hold "$tmp/frontend-lock"
bash "$root/tools/apt_wait.sh" touch "$tmp/ran" >"$tmp/out" 2>&1 &
waiter=$!
await "$waiting"
sleep 1.5  # a poll or two of the waiter's
[ ! -e "$tmp/ran" ] || fail "the command ran while another program held the lock"
let_go
wait "$waiter" || fail "the command did not succeed after the lock was let go: $(cat "$tmp/out")"
[ -e "$tmp/ran" ] || fail "the command never ran"
[ "$(grep -cF "$waiting" "$tmp/out")" = 1 ] || fail "not said once: $(cat "$tmp/out")"
echo "apt_wait: waits for a held lock, says so once, runs the command when it is free"

# free at first, taken before the command's own try: it fails, waits and runs again
cat >"$tmp/command" <<EOF
if [ ! -e "$tmp/first" ]; then touch "$tmp/first"; touch "$tmp/take"; while [ ! -e "$tmp/holding" ]; do sleep 0.05; done; exit 100; fi
touch "$tmp/second"
EOF
rm -f "$tmp/holding"
bash "$root/tools/apt_wait.sh" bash "$tmp/command" >"$tmp/out" 2>&1 &
waiter=$!
for _ in $(seq 1 600); do [ -e "$tmp/take" ] && break; sleep 0.1; done
hold "$tmp/lists-lock"
await "$waiting"
[ ! -e "$tmp/second" ] || fail "ran again while the lock was held"
let_go
wait "$waiter" || fail "the second try did not succeed: $(cat "$tmp/out")"
[ -e "$tmp/second" ] || fail "no second try after the lock was let go"
echo "apt_wait: a command that failed while the lock was taken runs again once it is free"

# a failure of its own comes back as it is, without waiting
bash "$root/tools/apt_wait.sh" sh -c 'exit 7' >"$tmp/out" 2>&1
rc=$?
[ $rc = 7 ] || fail "exit code $rc, not the command's 7"
! grep -qF "$waiting" "$tmp/out" || fail "said it waits with no lock held"
echo "apt_wait: passes a command's own failure on"
