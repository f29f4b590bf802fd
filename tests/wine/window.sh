#!/usr/bin/env bash
# window.sh FRONTEND: the Windows launcher in a real window under wine on Xvfb, with the OpenGL
# and the software renderer: its home page and settings page must be drawn in the Rubik faces
# (check_shot.py reads the saved frames). Environment: DIFF_RUN (wine), WORK (work folder).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# = 1 ] || { echo "usage: $0 FRONTEND" >&2; exit 2; }
frontend="$1" run="${DIFF_RUN:-wine}"
work="${WORK:-$(mktemp -d)}"
rm -rf "$work" && mkdir -p "$work/install"
fail() { echo "FAIL window: $1"; [ -f "$work/log" ] && sed 's/^/  | /' "$work/log" | tail -30; exit 1; }

cp "$frontend" "$work/install/vk3-frontend.exe"
cp "$(dirname "$frontend")/SDL3.dll" "$work/install/" || fail "no SDL3.dll beside $frontend"
printf '[launcher]\ncheck_updates = false\n' >"$work/install/tkvp.ini"

. "$here/own_display.sh"
export VK3_UPDATE_API="http://127.0.0.1:9/"

shots=()
for renderer in opengl software; do
    for tab in 0 1; do
        shot="$work/$renderer-$tab.bmp"
        (cd "$work/install" && SDL_RENDER_DRIVER=$renderer VK3_LAUNCHER_TAB=$tab VK3_LAUNCHER_SHOT="$shot" \
            timeout 120 $run ./vk3-frontend.exe) >"$work/log" 2>&1 || fail "$renderer, page $tab: exit $?"
        [ -s "$shot" ] || fail "$renderer, page $tab: no frame saved"
        shots+=("$shot")
    done
done
python3 "$here/check_shot.py" "${shots[@]}" || fail "frames"
echo "PASS window (opengl and software, home and settings)"
wineserver -k 2>/dev/null
rm -rf "$work"
