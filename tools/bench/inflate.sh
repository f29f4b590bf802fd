#!/usr/bin/env bash
# Speed of our DEFLATE decoder and CRC-32 against zlib on the same data, printed as ratios.
# tools/bench/inflate.sh [build dir]   (a Release build gives the meaningful figures)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
cmake --build "$build" --target bench_inflate >/dev/null
"$build/tools/bench/bench_inflate"
