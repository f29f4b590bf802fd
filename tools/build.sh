#!/usr/bin/env bash
# tools/build.sh [build dir] [--windows] [cmake options...]: setup, configure and build everything.
# --windows cross-builds for Windows x64 with mingw-w64 (setup.sh --windows installs it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
if [ "${1:-}" = --windows ]; then
  shift
  bash "$root/tools/setup.sh" --windows
  set -- -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" "$@"
else
  bash "$root/tools/setup.sh"
fi
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
