#!/usr/bin/env bash
# programs.sh OBJDUMP ARMLIFT FRONTEND DSD: what the Windows build ships. armlift.exe and dsd.exe are
# PE32+ console programs, vk3-frontend.exe a PE32+ GUI program, and none of them needs a DLL of
# the compiler's runtime (libstdc++, libgcc, winpthread): only system DLLs and SDL3.dll.
# armlift.exe and vk3-frontend.exe carry the application manifest. The programs of sdk/bin/
# (armlift.exe, dsd.exe), alone in that folder as the SDK lays it out, start under wine from
# any current folder (environment: DIFF_RUN, wine).
set -uo pipefail
[ $# = 4 ] || { echo "usage: $0 OBJDUMP ARMLIFT FRONTEND DSD" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
objdump="$1"
bad=0
kind() {  # <file> <expected file(1) text>
    local got
    got="$(file -b "$1")"
    case "$got" in
        "PE32+ executable ($2) x86-64"*) ;;
        *) echo "FAIL $(basename "$1"): $got, expected a PE32+ $2 program"; bad=1 ;;
    esac
    local dlls
    dlls="$("$objdump" -p "$1" | awk '/DLL Name:/ {print $3}')"
    [ -n "$dlls" ] || { echo "FAIL $(basename "$1"): no imports found"; bad=1; }
    for dll in $dlls; do
        case "${dll,,}" in
            libstdc++*|libgcc*|libwinpthread*) echo "FAIL $(basename "$1") needs $dll"; bad=1 ;;
        esac
    done
    echo "$(basename "$1"): $got; imports $(echo $dlls)"
}
case "$(basename "$4")" in dsd.exe) ;; *) echo "FAIL the extraction tool is named $(basename "$4")"; bad=1 ;; esac
kind "$2" console
kind "$3" GUI
kind "$4" console
python3 "$here/pe_manifest.py" "$2" "$3" || bad=1

# sdk/bin/ under a folder name outside the ANSI code page, no DLL beside the programs and none on
# wine's search path: each answers a call without arguments with its usage (exit 2), started
# from another folder.
work="$(mktemp -d)"
bin="$work/Jogos ção 日本/sdk/bin"
mkdir -p "$bin" "$work/elsewhere"
cp "$2" "$bin/armlift.exe"
cp "$4" "$bin/dsd.exe"
for tool in armlift.exe dsd.exe; do
    (cd "$work/elsewhere" && WINEPATH= ${DIFF_RUN:-wine} "$bin/$tool" >"$work/out" 2>&1)
    code=$?
    if [ $code = 2 ]; then
        echo "sdk/bin/$tool starts from another folder"
    else
        echo "FAIL sdk/bin/$tool from another folder: exit $code"; sed 's/^/  | /' "$work/out" | tail -5; bad=1
    fi
done
rm -rf "$work"
[ $bad = 0 ] && echo "PASS programs"
exit $bad
