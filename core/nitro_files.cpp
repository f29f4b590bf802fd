// The cartridge's file name table walked into paths, with file data from the allocation table.
#include <bitset>

#include "kiln/nitro.h"

namespace kiln {
namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Walk {
    const std::vector<uint8_t>& fnt;
    const std::vector<uint8_t>& fat;
    std::vector<NitroFile>& out;
    // Bounded by the 12-bit directory index.
    std::bitset<4096> seen;  // a directory reached twice means the tables are not a tree
    bool ok = true;

    // The main table holds 8-byte rows per directory: the offset of its sub-table (32 bits) and
    // its first file id (16 bits). Any bound or cycle failure clears ok and unwinds the whole
    // walk.
    void dir(uint16_t id, const std::string& prefix, int depth) {
        // Directory ids start at 0xF000, so the low 12 bits index the main table.
        const size_t index = id & 0xFFF;
        if (depth > 64 || fnt.size() < 8 * index + 8 || seen[index]) {
            ok = false;
            return;
        }
        seen[index] = true;
        uint32_t e = le32(&fnt[8 * index]);
        uint16_t f = le16(&fnt[8 * index + 4]);
        while (ok) {
            if (e >= fnt.size()) {
                ok = false;
                return;
            }
            const uint8_t t = fnt[e];
            if (t == 0) return;
            // The high bit marks a subdirectory, and the low 7 bits give the name length. For
            // example, 0x85 is a 5-byte name followed by a 16-bit directory id, so e advances by
            // 8.
            const size_t len = t & 0x7F;
            const bool sub = t & 0x80;
            if (uint64_t(e) + 1 + len + (sub ? 2 : 0) > fnt.size()) {
                ok = false;
                return;
            }
            std::string name(reinterpret_cast<const char*>(&fnt[e + 1]), len);
            if (sub) {
                dir(le16(&fnt[e + 1 + len]), prefix + name + "/", depth + 1);
                e += 1 + uint32_t(len) + 2;
            } else {
                if (fat.size() < 8 * size_t(f) + 8) {
                    ok = false;
                    return;
                }
                // Files in a directory take consecutive ids starting from f, and each FAT row
                // holds a start and an end offset.
                out.push_back({prefix + name, f, le32(&fat[8 * size_t(f)]), le32(&fat[8 * size_t(f) + 4])});
                ++f;
                e += 1 + uint32_t(len);
            }
        }
    }
};

}  // namespace

std::vector<NitroFile> nitro_files(const RomImage& rom) {
    // FNT and FAT offsets and sizes are read from the cartridge header.
    const uint32_t fnt_offset = rom.read32(0x40), fnt_size = rom.read32(0x44);
    const uint32_t fat_offset = rom.read32(0x48), fat_size = rom.read32(0x4C);
    if (!rom.within(fnt_offset, fnt_size) || !rom.within(fat_offset, fat_size)) return {};
    const std::vector<uint8_t> fnt = rom.bytes(fnt_offset, fnt_size);
    const std::vector<uint8_t> fat = rom.bytes(fat_offset, fat_size);
    std::vector<NitroFile> files;
    Walk walk{fnt, fat, files, {}, true};
    // 0xF000 is the root directory.
    walk.dir(0xF000, "", 0);
    // A damaged table yields an empty list, never a partial one.
    if (!walk.ok) return {};
    return files;
}

}  // namespace kiln
