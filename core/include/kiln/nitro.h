#pragma once
// The cartridge's file system (file name and allocation tables) and its ARM9 overlays.
#include <cstdint>
#include <string>
#include <vector>

#include "kiln/blz.h"
#include "kiln/rom.h"

namespace kiln {

struct NitroFile {
    std::string path;  // folders and name joined by "/", no leading "/"; bytes as stored
    uint16_t id = 0;   // index in the file allocation table
    uint32_t start = 0;
    uint32_t end = 0;  // exclusive; both as stored, not validated
};

// The raw 32-byte record of the ARM9 overlay table.
struct NitroOverlay {
    uint32_t id = 0;
    uint32_t ram_address = 0;
    uint32_t ram_size = 0;
    uint32_t bss_size = 0;
    uint32_t static_init_start = 0;
    uint32_t static_init_end = 0;
    uint32_t file_id = 0;
    uint32_t compressed = 0;  // bits 0-23 stored size, bit 24 BLZ-compressed
};

// Every named file in table order; empty when the tables are inconsistent.
std::vector<NitroFile> nitro_files(const RomImage& rom);
// The ARM9 overlay table's whole records, in table order.
std::vector<NitroOverlay> nitro_overlays(const RomImage& rom);
// The overlay's image, decompressed when flagged; empty on failure.
std::vector<uint8_t> nitro_overlay_image(const RomImage& rom, const NitroOverlay& overlay);

}  // namespace kiln
