#!/usr/bin/env bash
# tools/test.sh [build dir] [cmake options...]: build everything, then run every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
bash "$root/tools/build.sh" "$build" "$@"
export VK3_UPDATE_API="http://127.0.0.1:9/"   # nothing started by a test reaches out
cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 900
