#include "kiln/hash.h"

#include <cstdio>
#include <cstring>

#include "sha1_fast.h"

namespace kiln {
namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

void Sha1::compress(const uint8_t* in) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = be32(in + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // The schedule is kept in a 16-word ring so it stays in registers.
    auto sched = [&w](int i) {
        uint32_t v = rol(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
        w[i & 15] = v;
        return v;
    };
    auto step = [&](uint32_t f, uint32_t k, uint32_t wi) {
        uint32_t t = rol(a, 5) + f + e + k + wi;
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    };
    for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), 0x5A827999u, w[i]);
    for (int i = 16; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, sched(i));
    for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, sched(i));
    for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, sched(i));
    for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, sched(i));
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1::update(const uint8_t* data, uint64_t size) {
    total += size;
    if (buffered > 0) {
        uint64_t take = 64 - buffered < size ? 64 - buffered : size;
        std::memcpy(block + buffered, data, take);
        buffered += take;
        data += take;
        size -= take;
        if (buffered < 64) return;
        compress(block);
        buffered = 0;
    }
    if (size >= 64 && sha1_blocks_fast(state, data, size / 64)) {
        data += size / 64 * 64;
        size %= 64;
    }
    while (size >= 64) {
        compress(data);
        data += 64;
        size -= 64;
    }
    std::memcpy(block, data, size);
    buffered = size;
}

std::string Sha1::hex() {
    uint64_t bits = total * 8;
    uint8_t pad[72] = {0x80};
    uint64_t pad_len = (buffered < 56 ? 56 : 120) - buffered;
    for (int i = 0; i < 8; ++i) pad[pad_len + i] = uint8_t(bits >> (56 - 8 * i));
    uint64_t keep = total;
    update(pad, pad_len + 8);
    total = keep;
    char out[41];
    for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", state[i]);
    return std::string(out, 40);
}

}  // namespace kiln
