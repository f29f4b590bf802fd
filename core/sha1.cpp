#include "kiln/hash.h"

#include <cstdio>
#include <cstring>

#include "hash_blocks.h"
#include "sha_accel.h"

namespace kiln {
namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

// Rounds are unrolled with the five working variables renamed in turn instead of moved.
#define KILN_SHA1_W(i) (w[(i) & 15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define KILN_SHA1_STEP(a, b, c, d, e, f, k, wi)   \
    do {                                        \
        e += rol(a, 5) + (f) + (k) + (wi);      \
        b = rol(b, 30);                         \
    } while (0)
#define KILN_SHA1_F1(b, c, d) (d ^ (b & (c ^ d)))
#define KILN_SHA1_F2(b, c, d) (b ^ c ^ d)
#define KILN_SHA1_F3(b, c, d) ((b & c) | (d & (b | c)))
#define KILN_SHA1_FIVE(F, k, W, i)                                   \
    KILN_SHA1_STEP(a, b, c, d, e, F(b, c, d), k, W(i));              \
    KILN_SHA1_STEP(e, a, b, c, d, F(a, b, c), k, W(i + 1));          \
    KILN_SHA1_STEP(d, e, a, b, c, F(e, a, b), k, W(i + 2));          \
    KILN_SHA1_STEP(c, d, e, a, b, F(d, e, a), k, W(i + 3));          \
    KILN_SHA1_STEP(b, c, d, e, a, F(c, d, e), k, W(i + 4))
#define KILN_SHA1_R(i) w[(i) & 15]

void Sha1::compress(const uint8_t* in) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = be32(in + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    KILN_SHA1_FIVE(KILN_SHA1_F1, 0x5A827999u, KILN_SHA1_R, 0);
    KILN_SHA1_FIVE(KILN_SHA1_F1, 0x5A827999u, KILN_SHA1_R, 5);
    KILN_SHA1_FIVE(KILN_SHA1_F1, 0x5A827999u, KILN_SHA1_R, 10);
    KILN_SHA1_STEP(a, b, c, d, e, KILN_SHA1_F1(b, c, d), 0x5A827999u, w[15]);
    KILN_SHA1_STEP(e, a, b, c, d, KILN_SHA1_F1(a, b, c), 0x5A827999u, KILN_SHA1_W(16));
    KILN_SHA1_STEP(d, e, a, b, c, KILN_SHA1_F1(e, a, b), 0x5A827999u, KILN_SHA1_W(17));
    KILN_SHA1_STEP(c, d, e, a, b, KILN_SHA1_F1(d, e, a), 0x5A827999u, KILN_SHA1_W(18));
    KILN_SHA1_STEP(b, c, d, e, a, KILN_SHA1_F1(c, d, e), 0x5A827999u, KILN_SHA1_W(19));
    for (int i = 20; i < 40; i += 5) { KILN_SHA1_FIVE(KILN_SHA1_F2, 0x6ED9EBA1u, KILN_SHA1_W, i); }
    for (int i = 40; i < 60; i += 5) { KILN_SHA1_FIVE(KILN_SHA1_F3, 0x8F1BBCDCu, KILN_SHA1_W, i); }
    for (int i = 60; i < 80; i += 5) { KILN_SHA1_FIVE(KILN_SHA1_F2, 0xCA62C1D6u, KILN_SHA1_W, i); }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void Sha1::update(const uint8_t* data, uint64_t size) {
    hash_blocks::update(*this, data, size, [this](const uint8_t* p, uint64_t count) {
        // Runs of blocks go to the SHA instructions; single buffered blocks stay portable.
        if (count > 1 && sha_accel::available()) return sha_accel::sha1_blocks(state, p, count);
        for (; count > 0; --count, p += 64) compress(p);
    });
}

std::string Sha1::hex() {
    return hash_blocks::finish(*this, [this](const uint8_t* p, uint64_t count) {
        for (; count > 0; --count, p += 64) compress(p);
    });
}

}  // namespace kiln
