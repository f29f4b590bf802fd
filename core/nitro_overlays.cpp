// The ARM9 overlay table and the overlays' images.
#include "kiln/nitro.h"

namespace kiln {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<NitroOverlay> nitro_overlays(const RomImage& rom) {
    const uint32_t offset = rom.read32(0x50), size = rom.read32(0x54);
    // A table offset or size that does not fit the ROM yields no overlays.
    if (!rom.within(offset, size)) return {};
    const std::vector<uint8_t> table = rom.bytes(offset, size);
    std::vector<NitroOverlay> overlays;
    // Rows of 32 bytes hold eight little-endian words; a trailing partial row is dropped.
    for (size_t at = 0; at + 32 <= table.size(); at += 32) {
        const uint8_t* p = &table[at];
        overlays.push_back({le32(p), le32(p + 4), le32(p + 8), le32(p + 12), le32(p + 16), le32(p + 20),
                            le32(p + 24), le32(p + 28)});
    }
    return overlays;
}

std::vector<uint8_t> nitro_overlay_image(const RomImage& rom, const NitroOverlay& overlay) {
    // The overlay's file_id selects an 8-byte row of the FAT, whose offset is at header 0x48.
    const uint32_t entry = rom.read32(0x48) + 8 * overlay.file_id;
    const uint32_t start = rom.read32(entry), end = rom.read32(entry + 4);
    if (end < start || !rom.within(start, end - start)) return {};
    std::vector<uint8_t> image = rom.bytes(start, end - start);
    // Bit 24 marks a compressed image; when the low 24 bits are nonzero and smaller than the
    // image, they trim it first. A failed decompress returns empty.
    if (overlay.compressed & 0x1000000) {
        const uint32_t stored = overlay.compressed & 0xFFFFFF;
        if (stored != 0 && stored < image.size()) image.resize(stored);
        if (!blz_decompress(image)) return {};
    }
    return image;
}

}  // namespace kiln
