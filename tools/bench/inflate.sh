#!/usr/bin/env bash
# Speed of our DEFLATE decoder and CRC-32 against zlib on the same data, printed as ratios.
# Usage: tools/bench/inflate.sh [build-dir]   (a Release build of its own, default build-bench)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="${1:-$root/build-bench}"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK3_BENCH=ON -DVK3_TESTS=OFF >/dev/null
cmake --build "$dir" --target bench_inflate >/dev/null
"$dir/tools/bench/bench_inflate"
