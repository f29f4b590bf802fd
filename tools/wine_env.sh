# Sourced before running Windows programs under wine: the project's prefix, no wine chatter,
# SDL3.dll on the DLL path (tests copy programs into temporary installations), and a wineserver
# already up (otherwise wine's services hold a test's output pipe open for seconds).
vk3_win="${VK3_CACHE:-$HOME/.cache/vk3}/win"
export WINEPREFIX="${VK3_WINEPREFIX:-$vk3_win/prefix}"   # a copy of it lets two checkouts test side by side
export WINEDEBUG=-all
export WINEPATH="Z:$vk3_win/sdl3/bin"   # wine maps / to Z:
[ -f "$WINEPREFIX/.done" ] || { echo "no wine prefix in $WINEPREFIX: run tools/setup.sh --windows" >&2; exit 1; }
wineserver -p600 || true   # ends 10 minutes after its last client (2: already up)
wine cmd /c exit
# The first program of a wineserver that opens a window sets up the desktop, and its output
# then stays open for as long as any other program has a window (a test that ended is held
# until the other window tests end): let a program that leads nowhere be the first.
wine rundll32.exe user32.dll,MessageBeep </dev/null >/dev/null 2>&1 || true
