#!/usr/bin/env bash
# tools/bench/pak_create.sh [build dir] [MiB] [rounds]: pak_create on a generated cartridge of
# that size (default 512 MiB, mostly file data) against sha1sum plus cp of the same file, every
# run pinned to one core (CPU, default the last one) so that the busy rest of the machine counts
# less. pak_create runs twice per round: with the processor's SHA instructions where it has them,
# and on the portable rounds (pak_create_plain_bench), which is what a processor without them
# gets; sha1sum uses no SHA instructions. The cartridge and the copies live in a scratch folder
# that is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
mib="${2:-512}"
rounds="${3:-5}"
cpu="${CPU:-$(($(nproc) - 1))}"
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
cmake --build "$build" --target pak_create_bench pak_create_plain_bench >/dev/null

pin() { taskset -c "$cpu" "$@"; }
seconds_of() { awk '/^seconds/ {print $2}'; }
cat "$work/bench.nds" > /dev/null   # every side starts from a warm page cache
cd "$work"
# Alternating rounds, so that load from elsewhere on the machine hits every side alike.
sha_times=() plain_times=() pair_times=()
for ((round = 1; round <= rounds; ++round)); do
  out=$(pin "$build/tools/bench/pak_create_bench" "$work/bench.nds" "$work/tkvp.pak" 2>/dev/null)
  sha_times+=("$(echo "$out" | seconds_of)")
  rm -f "$work/tkvp.pak"
  plain=$(pin "$build/tools/bench/pak_create_plain_bench" "$work/bench.nds" "$work/tkvp.pak" 2>/dev/null)
  plain_times+=("$(echo "$plain" | seconds_of)")
  rm -f "$work/tkvp.pak"
  t0=$(date +%s.%N)
  pin sha1sum "$work/bench.nds" >/dev/null
  pin cp "$work/bench.nds" "$work/copy.nds"
  t1=$(date +%s.%N)
  rm -f "$work/copy.nds"
  pair_times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
sha_s=$(median "${sha_times[@]}")
plain_s=$(median "${plain_times[@]}")
pair_s=$(median "${pair_times[@]}")

echo "dump: $size bytes; core $cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
if grep -qw sha_ni /proc/cpuinfo; then echo "the processor has SHA instructions (sha_ni)"; else echo "the processor has no SHA instructions"; fi
echo "last pak_create run (portable rounds):"
echo "$plain" | sed 's/^/  /'
echo "pak_create runs, SHA instructions: ${sha_times[*]}"
echo "pak_create runs, portable rounds: ${plain_times[*]}"
echo "sha1sum + cp runs: ${pair_times[*]}"
awk -v s="$sha_s" -v p="$plain_s" -v q="$pair_s" 'BEGIN {
  printf "median pak_create, SHA instructions: %.3f s (%.2fx sha1sum + cp)\n", s, s / q
  printf "median pak_create, portable rounds: %.3f s\nmedian sha1sum + cp: %.3f s\n", p, q
  printf "ratio without SHA instructions: %.2f (goal: at most 1.20)\n", p / q }'
