#!/usr/bin/env bash
# sdk_clang.sh SDK_DIR [--windows]: the game's compiler is clang, so every source of the laid-out
# SDK that is ours (runtime, toolkit and core, the game) and its headers must parse with clang++
# too, warning-clean, with the include folders the launcher's compile line gives. With --windows
# (a Windows SDK) for the x86_64-w64-mingw32 target, with mingw-w64's headers and GCC's libstdc++,
# as the game is built there.
set -euo pipefail
sdk="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%s\n' "-I$sdk/include" "-I$sdk/imgui" "-I$sdk/sdl3/include" >"$work/flags"
if [ "${2:-}" = --windows ]; then
    gcc_dir="$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix 2>/dev/null | sort -V | tail -1)"
    [ -n "$gcc_dir" ] || { echo "no mingw-w64 GCC of the posix thread model: skipped"; exit 77; }
    printf '%s\n' --target=x86_64-w64-mingw32 -isystem "$gcc_dir/include/c++" \
        -isystem "$gcc_dir/include/c++/x86_64-w64-mingw32" >>"$work/flags"
fi
ls "$sdk"/include/kiln/*.h "$sdk"/include/kiln/ui/*.h >"$work/headers"
# the embedded faces are byte arrays; Dear ImGui is not ours
ls "$sdk"/runtime/*.cpp "$sdk"/ui/*.cpp "$sdk"/game/main.cpp | grep -v '/g_rubik_' >"$work/sources"
bash "$(dirname "$0")/../../core/clang_syntax.sh" "$work/flags" "$work/headers" "$work/sources"
