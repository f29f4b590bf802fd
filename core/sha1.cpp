#include "kiln/hash.h"

#include <cstdio>
#include <cstring>

#include "hash_blocks.h"
#include "sha_accel.h"

namespace kiln {
namespace {

inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One unaligned load and a byte swap where the compiler has the builtin.
inline uint32_t be32(const uint8_t* p) {
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
#else
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
#endif
}

// All 80 rounds unrolled with constant indices, so the 16-word schedule window and the five
// working variables (renamed in turn, never moved) stay in registers. Each round adds the word
// and the constant first and rol(a, 5) last: only that rotation and one add sit on the chain
// from one round to the next.
#define KILN_SHA1_W(t)                                                                                   \
    ((t) < 16 ? (w[(t) & 15] = be32(p + 4 * (t)))                                                       \
              : (w[(t) & 15] = rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1)))
// Choice, parity and majority; the majority's two terms share no bits, so + may replace |.
#define KILN_SHA1_F0(b, c, d) (d ^ (b & (c ^ d)))
#define KILN_SHA1_F1(b, c, d) (b ^ c ^ d)
#define KILN_SHA1_F2(b, c, d) ((b & c) + (d & (b ^ c)))
#define KILN_SHA1_K0 0x5A827999u
#define KILN_SHA1_K1 0x6ED9EBA1u
#define KILN_SHA1_K2 0x8F1BBCDCu
#define KILN_SHA1_K3 0xCA62C1D6u
#define KILN_SHA1_ROUND(a, b, c, d, e, F, K, t) \
    e += (K) + KILN_SHA1_W(t);                  \
    e += F(b, c, d);                            \
    e += rol(a, 5);                             \
    b = rol(b, 30);
#define KILN_SHA1_FIVE(F, K, t)                        \
    KILN_SHA1_ROUND(a, b, c, d, e, F, K, (t))          \
    KILN_SHA1_ROUND(e, a, b, c, d, F, K, (t) + 1)      \
    KILN_SHA1_ROUND(d, e, a, b, c, F, K, (t) + 2)      \
    KILN_SHA1_ROUND(c, d, e, a, b, F, K, (t) + 3)      \
    KILN_SHA1_ROUND(b, c, d, e, a, F, K, (t) + 4)
#define KILN_SHA1_TWENTY(F, K, t) \
    KILN_SHA1_FIVE(F, K, (t)) KILN_SHA1_FIVE(F, K, (t) + 5) KILN_SHA1_FIVE(F, K, (t) + 10) KILN_SHA1_FIVE(F, K, (t) + 15)

// The state stays in locals across the whole run of blocks, read straight from the input.
void sha1_portable_blocks(uint32_t state[5], const uint8_t* p, uint64_t count) {
    uint32_t h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3], h4 = state[4];
    for (; count > 0; --count, p += 64) {
        uint32_t w[16];
        uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
        KILN_SHA1_TWENTY(KILN_SHA1_F0, KILN_SHA1_K0, 0)
        KILN_SHA1_TWENTY(KILN_SHA1_F1, KILN_SHA1_K1, 20)
        KILN_SHA1_TWENTY(KILN_SHA1_F2, KILN_SHA1_K2, 40)
        KILN_SHA1_TWENTY(KILN_SHA1_F1, KILN_SHA1_K3, 60)
        h0 += a;
        h1 += b;
        h2 += c;
        h3 += d;
        h4 += e;
    }
    state[0] = h0;
    state[1] = h1;
    state[2] = h2;
    state[3] = h3;
    state[4] = h4;
}

#undef KILN_SHA1_TWENTY
#undef KILN_SHA1_FIVE
#undef KILN_SHA1_ROUND
#undef KILN_SHA1_K3
#undef KILN_SHA1_K2
#undef KILN_SHA1_K1
#undef KILN_SHA1_K0
#undef KILN_SHA1_F2
#undef KILN_SHA1_F1
#undef KILN_SHA1_F0
#undef KILN_SHA1_W

}  // namespace

void Sha1::compress(const uint8_t* in) { sha1_portable_blocks(state, in, 1); }

void Sha1::update(const uint8_t* data, uint64_t size) {
    hash_blocks::update(*this, data, size, [this](const uint8_t* p, uint64_t count) {
        // Runs of blocks go to the SHA instructions; single buffered blocks stay portable.
        if (count > 1 && sha_accel::available()) return sha_accel::sha1_blocks(state, p, count);
        sha1_portable_blocks(state, p, count);
    });
}

std::string Sha1::hex() {
    return hash_blocks::finish(*this, [this](const uint8_t* p, uint64_t count) { sha1_portable_blocks(state, p, count); });
}

}  // namespace kiln
