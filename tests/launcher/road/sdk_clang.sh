#!/usr/bin/env bash
# sdk_clang.sh SDK_DIR: the game's compiler is clang, so every source of the laid-out SDK that
# is ours (runtime, toolkit and core, the game) and its headers must parse with clang++ too,
# warning-clean, with the include folders the launcher's compile line gives.
set -euo pipefail
sdk="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%s\n' "-I$sdk/include" "-I$sdk/imgui" "-I$sdk/sdl3/include" >"$work/flags"
ls "$sdk"/include/kiln/*.h "$sdk"/include/kiln/ui/*.h >"$work/headers"
# the embedded faces are byte arrays; Dear ImGui is not ours
ls "$sdk"/runtime/*.cpp "$sdk"/ui/*.cpp "$sdk"/game/main.cpp | grep -v '/g_rubik_' >"$work/sources"
bash "$(dirname "$0")/../../core/clang_syntax.sh" "$work/flags" "$work/headers" "$work/sources"
