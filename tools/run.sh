#!/usr/bin/env bash
# tools/run.sh [launcher arguments...]: build everything and start the launcher.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
exec "$root/build/launcher/vk3-frontend" "$@"
