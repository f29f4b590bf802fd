#!/usr/bin/env bash
# tools/bench/pak_create.sh [build dir] [MiB]: pak_create on a generated cartridge of that size
# (default 512 MiB, mostly file data) against sha1sum plus cp of the same file, in one run.
# The cartridge and the copies live in a scratch folder that is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
mib="${2:-512}"
work="$(mktemp -d "${TMPDIR:-/tmp}/pak-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# 64 files of (mib / 64) MiB, each a different repeated pattern, laid out by the generator.
python3 - "$work/bench.json" "$mib" <<'PY'
import json, sys
mib = int(sys.argv[2])
each = mib * 1024 * 1024 // 64 - 4096
files = [{"path": f"data/f{i:02d}.bin", "pattern": {"hex": f"{i:02x}a5{i:02x}5a0102", "size": each}} for i in range(64)]
json.dump({"arm9": {"words": {"base": 0xA9000000, "count": 4096}}, "files": files}, open(sys.argv[1], "w"))
PY
python3 "$root/tools/make_cartridge.py" "$work/bench.json" "$work/bench.nds"
size=$(stat -c %s "$work/bench.nds")

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target pak_create_bench >/dev/null

cat "$work/bench.nds" > /dev/null   # both sides start from a warm page cache
cd "$work"
# Three rounds, alternating, so that load from elsewhere on the machine hits both sides alike.
pak_times=() pair_times=()
for round in 1 2 3; do
  out=$("$build/tools/bench/pak_create_bench" "$work/bench.nds" "$work/tkvp.pak" 2>/dev/null)
  pak_times+=("$(echo "$out" | awk '/^seconds/ {print $2}')")
  rm -f "$work/tkvp.pak"
  t0=$(date +%s.%N)
  sha1sum "$work/bench.nds" >/dev/null
  cp "$work/bench.nds" "$work/copy.nds"
  t1=$(date +%s.%N)
  rm -f "$work/copy.nds"
  pair_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
done
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
pak_s=$(median "${pak_times[@]}")
pair_s=$(median "${pair_times[@]}")

echo "dump: $size bytes"
echo "last pak_create run:"
echo "$out" | sed 's/^/  /'
echo "pak_create runs: ${pak_times[*]}"
echo "sha1sum + cp runs: ${pair_times[*]}"
awk -v p="$pak_s" -v q="$pair_s" 'BEGIN {printf "median pak_create: %.3f s\nmedian sha1sum + cp: %.3f s\nratio: %.2f (goal: at most 1.20)\n", p, q, p / q}'
