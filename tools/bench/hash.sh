#!/usr/bin/env bash
# Hash speed on a 512 MiB generated file, against sha1sum and sha256sum in the same run.
# tools/bench/hash.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target bench_hash >/dev/null
file="$(mktemp /tmp/vk3-hash-bench.XXXXXX)"
trap 'rm -f "$file"' EXIT
python3 - "$file" <<'PY'
import random, sys
r = random.Random(7)
block = bytes(r.getrandbits(8) for _ in range(1 << 20))
with open(sys.argv[1], "wb") as f:
    for i in range(512):
        f.write(block[i:] + block[:i])
PY
cat "$file" >/dev/null  # warm the page cache so every contender reads from memory
now() { date +%s.%N; }
t0=$(now); s1=$(sha1sum "$file" | cut -c1-40); t1=$(now)
s256=$(sha256sum "$file" | cut -c1-64); t2=$(now)
read -r _ o1 k1 < <("$build/tools/bench/bench_hash" "$file" | sed -n 1p)
read -r _ o2 k2 < <("$build/tools/bench/bench_hash" "$file" | sed -n 2p)
[ "$o1" = "$s1" ] && [ "$o2" = "$s256" ] || { echo "digests differ from coreutils" >&2; exit 1; }
python3 - "$t0" "$t1" "$t2" "$k1" "$k2" <<'PY'
import sys
t0, t1, t2, k1, k2 = map(float, sys.argv[1:])
c1, c2 = t1 - t0, t2 - t1
print(f"{'512 MiB':10} {'kiln s':>8} {'coreutils s':>12} {'ratio':>6}")
print(f"{'sha1':10} {k1:8.3f} {c1:12.3f} {k1 / c1:6.2f}")
print(f"{'sha256':10} {k2:8.3f} {c2:12.3f} {k2 / c2:6.2f}")
PY
