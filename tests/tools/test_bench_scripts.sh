#!/usr/bin/env bash
# Every script in tools/bench/ parses, so that a change elsewhere cannot break one unnoticed:
# shell scripts with bash -n, Python scripts with py_compile, and the Python programs that shell
# scripts hand to python3 on standard input (a here-document ending in a line "PY") compiled too.
# The C++ benchmarks there are build targets and need no check here.
set -u
bench="$1/tools/bench"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export PYTHONPYCACHEPREFIX="$tmp/pycache"   # nothing is written beside the sources
failed=0 checked=0
fail() { failed=$((failed + 1)); echo "FAIL $*"; }

shopt -s nullglob
for script in "$bench"/*.sh; do
  checked=$((checked + 1))
  out=$(bash -n "$script" 2>&1) || fail "$script: $out"
  # The here-documents fed to python3, each written to its own file and compiled.
  awk -v dir="$tmp" -v name="$(basename "$script")" '
    inside && /^PY$/ { inside = 0; close(file); next }
    inside { print > file; next }
    /python3 .*<< *'"'"'?PY'"'"'?/ { inside = 1; file = sprintf("%s/%s.%d.py", dir, name, ++n); printf "" > file }
  ' "$script"
done
# One Python run for all of them (starting Python is the slow part on a loaded machine); it
# names each file that fails.
python=("$bench"/*.py)
checked=$((checked + ${#python[@]}))
python+=("$tmp"/*.sh.*.py)
if [ "${#python[@]}" -gt 0 ]; then
  out=$(python3 -m py_compile "${python[@]}" 2>&1) || fail "$out"
fi

[ "$checked" -gt 0 ] || fail "no scripts in $bench"
echo "$checked scripts checked, $failed failures"
[ "$failed" -eq 0 ]
