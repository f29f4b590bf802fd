# Sourced: a wine prefix and an Xvfb display of this script's own, for a program that must show
# real windows. Needs $work (a folder of the caller's) and fail(). A prefix of its own means a
# wineserver of its own: the desktop process of a shared one may already run without a display
# (the other tests draw offscreen), and then no window can be created on this display.
shared_prefix="${WINEPREFIX:-$HOME/.wine}"
[ -d "$shared_prefix" ] || fail "no wine prefix in $shared_prefix"
cp -a "$shared_prefix" "$work/prefix" || fail "cannot copy the wine prefix $shared_prefix"
export WINEPREFIX="$work/prefix"

# Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -1 "$work/display")"
unset SDL_VIDEO_DRIVER
