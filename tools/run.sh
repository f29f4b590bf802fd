#!/usr/bin/env bash
# tools/run.sh [launcher arguments...]: build everything, lay out an installation in
# build/install (launcher, stand-in SDK, compiler archive) and start the launcher there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/build.sh" "$root/build" ${VK3_CMAKE_ARGS:-}
bash "$root/tools/install.sh" "$root/build" "$root/build/install"
exec "$root/build/install/vk3-frontend.exe" "$@"
