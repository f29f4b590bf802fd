#!/usr/bin/env bash
# tools/run.sh [--demo] [launcher arguments...]: build what an installation needs (not the
# tests: tools/test.sh builds everything), lay it out in build/install (launcher, stand-in SDK,
# compiler archive, demo.nds) and start the launcher there.
# --demo installs a launcher that accepts demo.nds as the game's dump, so the whole road can be
# played; without it the launcher takes the digests of the build settings VK3_RETAIL_SHA1 and
# VK3_FAN_TRANSLATION_SHA1 (by default none, so it refuses every dump).
# VK3_CMAKE_ARGS adds CMake options (and configures again).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
demo=0
if [ "${1:-}" = --demo ]; then
  demo=1
  shift
fi
bash "$root/tools/setup.sh"
# Configuring builds the demo program with the ARM cross compiler: only when there is no
# configured build, or options were given. Otherwise ninja configures again when a CMake file
# changed.
if [ ! -f "$build/build.ninja" ] || [ -n "${VK3_CMAKE_ARGS:-}" ]; then
  # shellcheck disable=SC2086  # the options are words
  cmake -S "$root" -B "$build" -G Ninja ${VK3_CMAKE_ARGS:-} >/dev/null
fi
launcher=vk3-frontend
if [ $demo = 1 ]; then
  [ -f "$build/tests/launcher/road/road.nds" ] || {
    echo "run: this build has no demo.nds: it needs arm-none-eabi-gcc and qemu-arm (tools/setup.sh installs them) and the tests (VK3_TESTS)" >&2
    exit 1
  }
  launcher=vk3_frontend_road
fi
cmake --build "$build" --target "$launcher" armlift dsd kiln_assets
if [ $demo = 1 ]; then
  bash "$root/tools/install.sh" "$build" "$build/install" --demo
else
  bash "$root/tools/install.sh" "$build" "$build/install"
fi
exec "$build/install/vk3-frontend.exe" "$@"
