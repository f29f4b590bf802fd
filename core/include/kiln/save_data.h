#pragma once
// Summary of one game save file: 64 KiB holding two scrambled 32 KiB blocks, the newer one read.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace kiln {

struct SaveSummary {
    bool is_save = false;         // a block carries the game's signature, or the file is blank
    bool empty = true;            // no saved game could be read
    bool blank = false;           // the first 64 KiB are all 0xFF
    bool unknown_format = false;  // only a block of another format version had data (implies empty)
    uint32_t play_frames = 0;     // 60 per second
    int32_t chapter = 0;
    int32_t level = 0;
    int32_t members = 0;
    std::array<char, 24> team_name{};  // Shift-JIS, zero-terminated unless all 24 bytes are used
    std::vector<uint16_t> team;        // lineup character ids in slot order, empty slots left out
    std::vector<uint16_t> roster;      // roster character ids in record order, empty records left out
    std::map<uint16_t, int> roster_value;  // the 5-bit number of each roster character's record
};

// Never fails; the flags say what was found. data is not modified.
SaveSummary read_save_data(const uint8_t* data, uint64_t size);

}  // namespace kiln
