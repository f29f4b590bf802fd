#!/usr/bin/env bash
# build_program.sh OUT_DIR
# Builds the test game's ARM9 program with the ARM cross compiler and lays out, in OUT_DIR:
#   main.elf       the program as qemu-arm runs it (overlay 0's image inside, copied at start)
#   arm9.bin, ov000.bin, road.json, road.nds
#                  the main image, overlay 0 and the cartridge made of them
#   manifest.tsv   the module-manifest template for armlift, image paths under {modules}
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
diff="$root/tests/diff"
out="$1"
mkdir -p "$out"
base=0x02000000

libgcc_dir="$(dirname "$(arm-none-eabi-gcc -marm -march=armv5te+fp -mfloat-abi=softfp -print-libgcc-file-name)")"
cc=(arm-none-eabi-gcc -march=armv5te -marm -mfloat-abi=soft -ffreestanding -nostdlib -O2 -I"$diff/corpus")

"${cc[@]}" -Wl,-Ttext=$base -Wl,--no-warn-rwx-segments "$here/main.c" -L"$libgcc_dir" -lgcc -o "$out/main.elf"
ov_base="$(arm-none-eabi-nm "$out/main.elf" | awk '$3 == "ov_area" {print "0x" $1}')"
"${cc[@]}" -Wl,-T,"$diff/overlay.ld" -Wl,--defsym=ov_base="$ov_base" -Wl,-R,"$out/main.elf" \
    -Wl,--no-warn-rwx-segments "$here/ov0.c" -L"$libgcc_dir" -lgcc -o "$out/ov000.elf"
arm-none-eabi-objcopy -O binary "$out/ov000.elf" "$out/ov000.bin"
reserve="$(arm-none-eabi-readelf -SW "$out/main.elf" | awk '{for (i = 1; i < NF; ++i) if ($i == ".ov0") print $(i + 4)}')"
cp "$out/ov000.bin" "$out/ov000.pad"
truncate -s "$((16#$reserve))" "$out/ov000.pad"
arm-none-eabi-objcopy --update-section ".ov0=$out/ov000.pad" "$out/main.elf"
arm-none-eabi-objcopy -O binary "$out/main.elf" "$out/arm9.bin"
rm -f "$out/ov000.pad"

entry="$(arm-none-eabi-readelf -hW "$out/main.elf" | awk '/Entry point/ {print $4}')"
{
    python3 "$diff/manifest.py" arm-none-eabi-readelf "$out/main.elf" "{modules}/arm9/arm9.bin" $base
    python3 "$diff/manifest.py" arm-none-eabi-readelf "$out/ov000.elf" "{modules}/arm9_overlays/ov000.bin" "$ov_base" |
        sed "1s/^module\tmain\t/module\tov000\t/"
} >"$out/manifest.tsv"

# data/one.bin and data/four.bin are the files the modders' guide's example mod replaces and patches.
cat >"$out/road.json" <<JSON
{
  "title": "KILNROAD",
  "game_code": "TKVP",
  "arm9": {"file": "arm9.bin", "ram_address": "$base", "entry": "$entry"},
  "arm9_overlays": [{"id": 0, "ram_address": "$ov_base", "file": "ov000.bin"}],
  "files": [{"path": "data/readme.txt", "text": "the road test cartridge\n"},
            {"path": "data/one.bin", "hex": "5a"}, {"path": "data/four.bin", "hex": "01020304"}]
}
JSON
python3 "$root/tools/make_cartridge.py" "$out/road.json" "$out/road.nds"
