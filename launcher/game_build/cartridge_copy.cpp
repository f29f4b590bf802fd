/*
 * Rebuilds a whole cartridge image from the package. The stored ranges are written in order at
 * their ROM offsets. Each gap before a range, and the tail up to rom_size, is filled from a block
 * of 0xFF bytes. On any failure the partly written file is removed.
 */
#include "cartridge_copy.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>

#include "kiln/files.h"
#include "kiln/links.h"
#include "kiln/rom.h"

namespace launcher {
namespace {

// A 64 KiB block of 0xFF bytes, built at compile time and written as many times as a gap needs.
constexpr auto kUnstored = [] {
    std::array<uint8_t, 1 << 16> bytes{};
    bytes.fill(0xFF);
    return bytes;
}();

bool fill(FILE* out, uint64_t n) {
    while (n > 0) {
        const size_t piece = size_t(std::min<uint64_t>(n, kUnstored.size()));
        if (std::fwrite(kUnstored.data(), 1, piece, out) != piece) return false;
        n -= piece;
    }
    return true;
}

}  // namespace

bool write_cartridge_copy(const std::string& pak, const std::string& to) {
    kiln::RomImage rom;
    if (!rom.open(pak) || !rom.is_pak) return false;
    std::error_code ec;
    FILE* out = kiln::create_new_file(kiln::fs_path(to));
    if (!out) return false;
    bool ok = true;
    uint64_t at = 0;
    for (const kiln::RomImage::Range& r : rom.ranges) {
        // Ranges must come in ascending, non-overlapping order and end within rom_size. For
        // example, a range starting at 0x100 after one that ended at 0x200 stops the copy as
        // failed.
        if (!ok || r.rom_offset < at || r.rom_offset + r.length > rom.rom_size) {
            ok = false;
            break;
        }
        ok = fill(out, r.rom_offset - at) && std::fwrite(rom.data + r.file_offset, 1, size_t(r.length), out) == r.length;
        at = r.rom_offset + r.length;
    }
    ok = ok && fill(out, rom.rom_size - at);
    // fclose runs even when ok is already false, so the file is closed before remove_tree deletes
    // it.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) kiln::remove_tree(kiln::fs_path(to), ec);
    return ok;
}

}  // namespace launcher
