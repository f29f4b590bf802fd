#pragma once
// Test-side writer of game saves: lays fields out in a block and scrambles it, the inverse of
// the reader's unscrambling.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace save_writer {

struct Block {
    uint8_t counter = 0;
    uint32_t version = 36;
    uint32_t play_frames = 0;
    uint8_t chapter = 0;
    uint8_t level = 0;
    uint8_t members = 0;
    std::string team_name;
    std::vector<std::pair<uint16_t, uint8_t>> roster;  // records 0.. in order: id, 5-bit value
    std::array<uint16_t, 16> lineup{};
    uint32_t seeds[3] = {0x12345678u, 0x9ABCDEF0u, 0x0F1E2D3Cu};
};

constexpr size_t kBlock = 32768;
constexpr size_t kArea = 32628;
constexpr uint16_t kSeedAt[12] = {2982, 3264, 3464, 4563, 5681, 6020, 7544, 7766, 9403, 11127, 11698, 13690};

inline bool scrambled(size_t j) { return j < 4 || j > 19; }
inline uint32_t next(uint32_t x) { return x * 0x5D588B65u + 0x269EC3u; }

inline void put_bits(uint8_t* b, size_t at, unsigned k, unsigned value) {
    for (unsigned i = 0; i < k; ++i) {
        size_t p = at + i;
        if ((value >> i) & 1) b[p / 8] |= uint8_t(1u << (p % 8));
        else b[p / 8] &= uint8_t(~(1u << (p % 8)));
    }
}

inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The block as the game holds it in memory, before scrambling.
inline std::vector<uint8_t> plain(const Block& f) {
    std::vector<uint8_t> b(kBlock, 0);
    std::memcpy(b.data() + 4, "VELMORAKICKOFF3", 16);
    b[20] = f.counter;
    put32(b.data() + 24, f.version);
    put32(b.data() + 62, f.play_frames);
    b[66] = f.chapter;
    b[67] = f.level;
    b[69] = f.members;
    std::memcpy(b.data() + 74, f.team_name.data(), std::min<size_t>(24, f.team_name.size()));
    for (size_t r = 0; r < f.roster.size(); ++r) {
        put_bits(b.data(), 33071 + 562 * r, 12, f.roster[r].first);
        put_bits(b.data(), 33071 + 562 * r + 487, 5, f.roster[r].second);
    }
    for (size_t s = 0; s < 16; ++s) put_bits(b.data(), 89851 + 12 * s, 12, f.lineup[s]);
    return b;
}

inline void scramble(std::vector<uint8_t>& b, const uint32_t seeds[3]) {
    uint32_t x = seeds[2];
    for (size_t j = 0; j < kArea; ++j) {
        x = next(x);
        unsigned r = x >> 29;
        if (scrambled(j) && r) b[j] = uint8_t((b[j] << r) | (b[j] >> (8 - r)));
    }
    x = seeds[1];
    for (size_t j = 0; j < kArea; ++j) {
        x = next(x);
        if (scrambled(j)) b[j] ^= uint8_t(x >> 24);
    }
    uint16_t table[256];
    x = seeds[0];
    for (auto& t : table) {
        x = next(x);
        t = uint16_t(x >> 16);
    }
    // Swaps undone in reverse order.
    for (size_t j = kArea; j-- > 0;) {
        if (!scrambled(j)) continue;
        size_t p = j + ((uint32_t(table[j % 256]) * 8157u) >> 14);
        if (p >= kArea) p -= kArea;
        if (scrambled(p)) std::swap(b[j], b[p]);
    }
    uint8_t seed_bytes[12];
    for (int i = 0; i < 3; ++i) put32(seed_bytes + 4 * i, seeds[i]);
    for (size_t k = 0; k < 12; ++k) {
        b[kArea + k] = b[kSeedAt[k]];
        b[kSeedAt[k]] = seed_bytes[k];
    }
}

inline std::vector<uint8_t> block(const Block& f) {
    std::vector<uint8_t> b = plain(f);
    scramble(b, f.seeds);
    return b;
}

// A 64 KiB file of two blocks.
inline std::vector<uint8_t> file(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // built by resize and copy: GCC 12 warns wrongly on insert() into a vector of this size
    std::vector<uint8_t> out(a.size() + b.size());
    std::copy(a.begin(), a.end(), out.begin());
    std::copy(b.begin(), b.end(), out.begin() + std::ptrdiff_t(a.size()));
    return out;
}

// A block with the signature but no game in it.
inline std::vector<uint8_t> no_game() {
    std::vector<uint8_t> b(kBlock, 0);
    std::memcpy(b.data() + 4, "VELMORAKICKOFF3", 16);
    return b;
}

}  // namespace save_writer
