/*
 * Implements SHA-256 for the Sha256 hasher and for whole files. update passes data to
 * hash_blocks::update, which calls back with runs of 64-byte blocks. Runs of two or more go to the
 * SHA instructions when sha_accel::available() allows; everything else goes through the portable
 * compress. hex finishes through hash_blocks::finish with compress alone. sha256_file hashes a
 * memory mapping of the file and returns the digest text only if the mapping is still intact
 * afterwards.
 */
#include "kiln/hash.h"

#include <cstdio>
#include <cstring>

#include "kiln/files.h"
#include "hash_blocks.h"
#include "sha_accel.h"

namespace kiln {
namespace {

// The 64 SHA-256 round constants, used by compress and also passed as k to the accelerated rounds.
constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Only called with n from 2 to 25, so neither shift reaches 32 bits.
inline uint32_t ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// Message words are read big-endian whatever the host's byte order.
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

void Sha256::compress(const uint8_t* in) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = be32(in + 4 * i);
    // Expands the 16 block words to 64 schedule words, each built from four earlier ones.
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
        uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

void Sha256::update(const uint8_t* data, uint64_t size) {
    hash_blocks::update(*this, data, size, [this](const uint8_t* p, uint64_t count) {
        // Runs of blocks go to the SHA instructions; single buffered blocks stay portable.
        if (count > 1 && sha_accel::available()) return sha_accel::sha256_blocks(state, p, count, kSha256K);
        // A single block, or any run when the instructions are missing, is compressed one at a
        // time here.
        for (; count > 0; --count, p += 64) compress(p);
    });
}

std::string Sha256::hex() {
    return hash_blocks::finish(*this, [this](const uint8_t* p, uint64_t count) {
        for (; count > 0; --count, p += 64) compress(p);
    });
}

std::string sha256_file(const std::string& path) {
    uint64_t size = 0;
    const uint8_t* data = map_file(path, size);
    if (!data) return "";
    Sha256 sha;
    sha.update(data, size);  // whole blocks are compressed in place; only the tail is copied
    // Checked after the whole pass, so a mapping that fails map_intact yields an empty string,
    // just as a failed map does.
    const bool intact = map_intact(data);
    unmap_file(data, size);
    return intact ? sha.hex() : "";
}

}  // namespace kiln
