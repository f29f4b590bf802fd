/*
 * Reads a summary out of a 64 KiB save image made of two 32 KiB blocks. Each signed block is
 * copied, unscrambled and version-checked, the valid block with the newer save counter is chosen,
 * and fields are read from fixed byte offsets and from bit-packed roster and lineup records.
 */
#include "kiln/save_data.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kiln {
namespace {

constexpr size_t kFileSize = 65536;
constexpr size_t kBlockSize = 32768;
constexpr size_t kScrambled = 32628;  // bytes 0..32627 form the scrambled area
constexpr size_t kDisplaced = 32628;  // the 12 bytes the seeds stand in for
constexpr uint32_t kVersion = 36;
constexpr char kSignature[16] = "VELMORAKICKOFF3";  // 15 letters and the zero byte
constexpr uint16_t kSeedPositions[12] = {2982, 3264, 3464, 4563, 5681, 6020, 7544, 7766, 9403, 11127, 11698, 13690};

constexpr size_t kRosterBit = 33071;
constexpr size_t kRosterRecordBits = 562;
constexpr size_t kRosterValueBit = 487;
constexpr size_t kLineupBit = 89851;

// The signature bytes are never scrambled.
bool outside_signature(size_t j) { return j < 4 || j > 19; }

uint32_t advance(uint32_t x) { return x * 0x5D588B65u + 0x269EC3u; }

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void unscramble(uint8_t* b) {
    uint8_t seed[12];
    for (size_t k = 0; k < 12; ++k) {
        seed[k] = b[kSeedPositions[k]];
        // The seed bytes sit at twelve positions inside the area; the bytes they displaced are
        // kept just after it and are put back first.
        b[kSeedPositions[k]] = b[kDisplaced + k];
    }

    uint16_t table[256];
    uint32_t x = le32(seed);
    for (auto& entry : table) {
        x = advance(x);
        entry = uint16_t(x >> 16);
    }
    for (size_t j = 0; j < kScrambled; ++j) {
        if (!outside_signature(j)) continue;
        // The table value times 8157, shifted down 14, is at most 32627 (65535 * 8157 >> 14), so p
        // stays below twice kScrambled and one subtraction wraps it.
        size_t p = j + ((uint32_t(table[j % 256]) * 8157u) >> 14);
        if (p >= kScrambled) p -= kScrambled;
        if (outside_signature(p)) std::swap(b[j], b[p]);
    }

    x = le32(seed + 4);
    for (size_t j = 0; j < kScrambled; ++j) {
        x = advance(x);
        if (outside_signature(j)) b[j] ^= uint8_t(x >> 24);
    }

    x = le32(seed + 8);
    for (size_t j = 0; j < kScrambled; ++j) {
        x = advance(x);
        unsigned r = x >> 29;
        // r is the top three bits, so each byte rotates right by 0 to 7 places; 0 leaves it
        // unchanged.
        if (outside_signature(j) && r) b[j] = uint8_t((b[j] >> r) | (b[j] << (8 - r)));
    }
}

// k bits (k <= 16) starting at bit position, least significant bit first.
unsigned bits(const uint8_t* b, size_t position, unsigned k) {
    unsigned value = 0;
    for (unsigned i = 0; i < k; ++i) {
        size_t p = position + i;
        // Bits run across byte boundaries: position 10 with k 3 reads bits 2 to 4 of byte 1.
        value |= unsigned((b[p / 8] >> (p % 8)) & 1) << i;
    }
    return value;
}

}  // namespace

SaveSummary read_save_data(const uint8_t* data, uint64_t size) {
    SaveSummary summary;
    if (!data || size < kFileSize) return summary;
    if (std::all_of(data, data + kFileSize, [](uint8_t c) { return c == 0xFF; })) {
        summary.is_save = true;
        summary.blank = true;
        return summary;
    }

    std::vector<uint8_t> blocks[2];
    int chosen = -1;
    for (int i = 0; i < 2; ++i) {
        const uint8_t* source = data + size_t(i) * kBlockSize;
        if (std::memcmp(source + 4, kSignature, sizeof kSignature) != 0) continue;
        summary.is_save = true;
        // A signed block whose bytes 128 to 255 are all zero still marks the image as a save but
        // gives no summary.
        if (std::all_of(source + 128, source + 256, [](uint8_t c) { return c == 0; })) continue;
        std::vector<uint8_t>& b = blocks[i];
        b.assign(source, source + kBlockSize);
        unscramble(b.data());
        // The version is read only after unscrambling; a mismatch sets unknown_format, which is
        // cleared again if the other block is chosen.
        if (le32(b.data() + 24) != kVersion) {
            summary.unknown_format = true;
            continue;
        }
        // The save counter wraps; the newer block wins, block B on a tie.
        if (chosen < 0 || int8_t(uint8_t(b[20] - blocks[chosen][20])) >= 0) chosen = i;
    }
    if (chosen < 0) return summary;

    const uint8_t* b = blocks[chosen].data();
    summary.empty = false;
    summary.unknown_format = false;
    summary.play_frames = le32(b + 62);
    summary.chapter = int8_t(b[66]);
    summary.level = b[67];
    summary.members = b[69];
    std::memcpy(summary.team_name.data(), b + 74, summary.team_name.size());
    for (size_t r = 0; r < 100; ++r) {
        // Records are 562 bits apart: record 1 starts at bit 33633, bit 1 of byte 4204; a zero id
        // marks an empty slot.
        size_t at = kRosterBit + kRosterRecordBits * r;
        uint16_t id = uint16_t(bits(b, at, 12));
        if (!id) continue;
        summary.roster.push_back(id);
        summary.roster_value[id] = int(bits(b, at + kRosterValueBit, 5));
    }
    for (size_t s = 0; s < 16; ++s) {
        // Sixteen 12-bit ids in a row; zero ids are skipped, so team may hold fewer than 16.
        uint16_t id = uint16_t(bits(b, kLineupBit + 12 * s, 12));
        if (id) summary.team.push_back(id);
    }
    return summary;
}

}  // namespace kiln
