#!/usr/bin/env bash
# tools/apt_wait.sh command...: runs a command that takes the package manager's locks (apt-get,
# dpkg) once no other program holds them, saying once that it waits. apt-get gives up at once
# on a held lock (on a fresh desktop the automatic upgrades hold it right after boot), and its
# DPkg::Lock::Timeout covers dpkg's locks only, not the lists' lock of `apt-get update`.
# VK3_APT_LOCKS (lock files separated by ':') stands for the package manager's in tests.
set -euo pipefail
IFS=: read -r -a locks <<<"${VK3_APT_LOCKS:-/var/lib/dpkg/lock-frontend:/var/lib/dpkg/lock:/var/lib/apt/lists/lock:/var/cache/apt/archives/lock}"

# apt and dpkg lock with fcntl, which flock(1) cannot see: /proc/locks lists every
# lock of the system by device (major:minor in hex) and inode.
held() {
  local f dev ino keys=""
  for f in "${locks[@]}"; do
    read -r dev ino < <(stat -c '%d %i' "$f" 2>/dev/null) || continue
    keys+=$(printf ' %02x:%02x:%s' $(((dev >> 8 & 0xfff) | (dev >> 32 & ~0xfff))) \
      $(((dev & 0xff) | (dev >> 12 & ~0xff))) "$ino")
  done
  [ -n "$keys" ] || return 1
  awk -v keys="$keys" 'BEGIN { n = split(keys, k, " "); for (i = 1; i <= n; i++) want[k[i]] = 1 }
    { for (i = 1; i <= NF; i++) if ($i in want) { found = 1; exit } } END { exit !found }' /proc/locks
}

said=0
while :; do
  while held; do
    if [ $said = 0 ]; then
      printf '[setup] waiting for the package manager: another program holds its lock\n'
      said=1
    fi
    sleep 1
  done
  if [ $said = 1 ]; then
    printf '[setup] the package manager is free; going on\n'
    said=2
  fi
  rc=0
  "$@" || rc=$?
  # a failure while a lock is held again is most likely that lock, taken between the look and
  # the command's own try
  [ $rc != 0 ] && held || exit $rc
done
