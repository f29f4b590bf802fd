#!/usr/bin/env bash
# tools/bench/road.sh [build dir] [MiB of code] [overlays]
# Times each phase of the game build (pack, extract, compiler download and unpack, recompile,
# compile, link) on the largest generated program: program_scale.py's mixed ARM/Thumb program
# (default 4 MiB of code, 8 overlays), packed into a cartridge and built by the launcher's job
# on a scratch installation with the stand-in SDK and the host-compiler toolchain, once with
# all compile slots and once with one. The compiler archive comes from a server on 127.0.0.1.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
mib="${2:-4}"
overlays="${3:-8}"
work="$(mktemp -d "${TMPDIR:-/tmp}/road-bench.XXXXXX")"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT

cmake --build "$build" --target armlift dsd road_bench >/dev/null
echo "generating the program ($mib MiB of code, $overlays overlays)..." >&2
python3 - "$root" "$work/prog" "$mib" "$overlays" <<'PY'
import json, os, random, subprocess, sys
root, work, mib, overlays = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
sys.path.insert(0, os.path.join(root, "tools", "bench"))
import program_scale as ps
os.makedirs(work)
rnd = random.Random(1)
total = int(mib * 1024 * 1024 / 60)
per_ov = total // 8 // max(overlays, 1) if overlays else 0
files, ov_files = ps.write_sources(work, total - per_ov * overlays, overlays, per_ov, rnd)
manifest, _, _ = ps.build_program(work, files, ov_files, os.cpu_count() or 1)
text = open(manifest).read().replace(os.path.join(work, "main.bin"), "{modules}/arm9/arm9.bin")
for i in range(overlays):
    name = f"ov{i + 1:03d}"
    text = text.replace(os.path.join(work, name + ".bin"), "{modules}/arm9_overlays/" + name + ".bin")
open(os.path.join(work, "template.tsv"), "w").write(text)
nm = subprocess.run(["arm-none-eabi-nm", os.path.join(work, "main.elf")], capture_output=True, text=True).stdout
syms = dict((l.split()[2], l.split()[0]) for l in nm.splitlines() if len(l.split()) == 3)
desc = {"game_code": "TKVP",
        "arm9": {"file": "main.bin", "ram_address": ps.BASE, "entry": "0x" + syms["_start"]},
        "arm9_overlays": [{"id": i + 1, "ram_address": "0x" + syms["ov_area"], "file": f"ov{i + 1:03d}.bin"}
                          for i in range(overlays)]}
json.dump(desc, open(os.path.join(work, "game.json"), "w"))
PY
python3 "$root/tools/make_cartridge.py" "$work/prog/game.json" "$work/game.nds"

install="$work/install"
python3 "$root/tools/build.py" --sdk "$install/sdk" --build "$build" --no-build --manifest "$work/prog/template.tsv"
mkdir -p "$work/srv"
bash "$root/tools/toolchain/make_archive.sh" "$work/srv/tc-host.zip" "${CXX:-}"
python3 -c '
import http.server, os, sys
os.chdir(sys.argv[1])
class H(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print(s.server_address[1], flush=True)
s.serve_forever()' "$work/srv" >"$work/port" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
printf 'url=http://127.0.0.1:%s/tc-host.zip\nsha256=%s\nsize=%s\ndir=tc-host\n' "$(cat "$work/port")" \
    "$(sha256sum "$work/srv/tc-host.zip" | cut -c1-64)" "$(stat -c %s "$work/srv/tc-host.zip")" >"$install/sdk/toolchain.txt"

# The job works on the installation its program lies in.
cp "$build/tools/bench/road_bench" "$install/road_bench"

all=$(( $(nproc) * 4 / 5 ))
[ "$all" -ge 1 ] || all=1
echo "$(stat -c %s "$work/game.nds") byte cartridge; $(nproc) hardware threads" >&2
"$install/road_bench" "$work/game.nds" "$all" 1 2>"$work/log" || { tail -30 "$work/log"; exit 1; }
grep -E "compiled|recompiled" "$work/log" >&2 || true
