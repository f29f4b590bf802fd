#!/usr/bin/env bash
# programs.sh OBJDUMP ARMLIFT FRONTEND DSD: what the Windows build ships. armlift.exe and dsd.exe are
# PE32+ console programs, vk3-frontend.exe a PE32+ GUI program, and none of them needs a DLL of
# the compiler's runtime (libstdc++, libgcc, winpthread): only system DLLs and SDL3.dll.
set -uo pipefail
[ $# = 4 ] || { echo "usage: $0 OBJDUMP ARMLIFT FRONTEND DSD" >&2; exit 2; }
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
[ $bad = 0 ] && echo "PASS programs"
exit $bad
