# Shared by run_c.sh and run_modules.sh (sourced after they set here, root, name and flags):
# the environment, the work folder, failure reports, the libgcc choice, the translation check,
# the cached runtime build and the report of a differing run.
armlift="${ARMLIFT:-armlift}"
cxx="${CXX:-g++}"
host_flags="${HOST_CXXFLAGS:--O2}"
# A Windows build: DIFF_RUN=wine runs armlift and the host program, DIFF_PLATFORM=windows picks
# the runtime's _windows files, AR archives for the host compiler, HOST_LDFLAGS links (-static).
run="${DIFF_RUN:-}"
platform="${DIFF_PLATFORM:-posix}"
ar="${AR:-ar}"
host_ldflags="${HOST_LDFLAGS:-}"
other=windows
[ "$platform" = posix ] || other=posix
base=0x02000000
keep="${DIFF_KEEP:-0}"
work="${DIFF_WORK:-}"
[ -n "$work" ] || work="$(mktemp -d)"
rm -rf "$work" && mkdir -p "$work"

fail() {
    echo "FAIL $name $flags: $1"
    [ -f "$work/log" ] && sed 's/^/  | /' "$work/log" | tail -40
    echo "  work folder: $work"
    exit 1
}

# The default multilib's libgcc is soft-float, built for ARMv4T (which ARMv5TE runs); the other
# ARM multilibs do floating point with VFP instructions that the ARM946 lacks.
libgcc_dir="$(dirname "$(arm-none-eabi-gcc -marm -mfloat-abi=soft -print-libgcc-file-name)")"

# Every instruction must translate. "fell off function end" is not an instruction: it also
# follows a last call to a function that never returns, and if it is ever reached the run stops
# and the outputs differ.
check_translated() {
    local unhandled
    unhandled="$(awk '/^unhandled / {n = $2} / fell off function end$/ {n -= $1} END {print n}' "$work/gen/stats.txt")"
    [ "$unhandled" = 0 ] || fail "unhandled $unhandled"
}

# The runtime is the same for every program: build it once per compiler and flags into $cache.
# The host program links $cache/host_*.o (main and, on Windows, binary standard output).
build_runtime() {
    local key
    key="$( (echo "$cxx $host_flags $platform"; cat "$root"/sdk/runtime/*.cpp "$root"/sdk/include/kiln/*.h "$here"/host_*.cpp) | md5sum | cut -c1-12)"
    cache="${DIFF_CACHE:-$work/..}/runtime-$key"
    mkdir -p "$cache"
    (
        flock 9
        if [ ! -f "$cache/libkiln_guest.a" ]; then
            for f in "$root"/sdk/runtime/*.cpp "$here"/host_*.cpp; do
                case "$f" in *_$other.cpp) continue ;; esac
                $cxx -std=c++20 $host_flags -I"$root/sdk/include" -c "$f" -o "$cache/$(basename "$f" .cpp).o" || exit 1
            done
            $ar rcs "$cache/libkiln_guest.a.tmp" "$cache"/*.o && mv "$cache/libkiln_guest.a.tmp" "$cache/libkiln_guest.a"
        fi
    ) 9>"$cache/lock" >"$work/log" 2>&1 || fail "runtime build"
}

# Both outputs and exit codes of a run that did not agree; ends the script with 1.
report_difference() {
    echo "  qemu-arm: exit $qemu_rc"; sed 's/^/  | /' "$work/qemu.out" | head -40; sed 's/^/  ! /' "$work/qemu.err" | head -5
    echo "  recompiled: exit $host_rc"; sed 's/^/  | /' "$work/host.out" | head -40; sed 's/^/  ! /' "$work/host.err" | head -$1
    diff "$work/qemu.out" "$work/host.out" | head -20 | sed 's/^/  diff: /'
    echo "  work folder: $work"
    exit 1
}
