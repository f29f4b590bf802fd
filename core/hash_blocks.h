#pragma once
// The block buffering and the final padding that SHA-1 and SHA-256 share.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace kiln::hash_blocks {

// Feeds bytes: fills the pending block first, then hands whole runs of blocks straight from
// the input to `blocks(data, count)`, then keeps the tail. H has block, buffered and total.
template <class H, class Blocks>
void update(H& h, const uint8_t* data, uint64_t size, Blocks blocks) {
    h.total += size;
    if (h.buffered > 0) {
        uint64_t take = 64 - h.buffered < size ? 64 - h.buffered : size;
        if (take > 0) std::memcpy(h.block + h.buffered, data, take);
        h.buffered += take;
        data += take;
        size -= take;
        if (h.buffered < 64) return;
        blocks(h.block, 1);
        h.buffered = 0;
    }
    if (size >= 64) {
        blocks(data, size / 64);
        data += size & ~uint64_t(63);
        size &= 63;
    }
    if (size > 0) std::memcpy(h.block, data, size);
    h.buffered = size;
}

// The message padding (0x80, zeros, the bit length big-endian), then the state as hex words.
template <class H, class Blocks>
std::string finish(H& h, Blocks blocks) {
    uint64_t bits = h.total * 8;
    uint8_t pad[72] = {0x80};
    uint64_t pad_len = (h.buffered < 56 ? 56 : 120) - h.buffered;
    for (int i = 0; i < 8; ++i) pad[pad_len + i] = uint8_t(bits >> (56 - 8 * i));
    uint64_t keep = h.total;
    update(h, pad, pad_len + 8, blocks);
    h.total = keep;
    constexpr size_t words = sizeof h.state / sizeof h.state[0];
    char out[words * 8 + 1];
    for (size_t i = 0; i < words; ++i) std::snprintf(out + 8 * i, 9, "%08x", h.state[i]);
    return std::string(out, words * 8);
}

}  // namespace kiln::hash_blocks
