/*
 * Runs SHA-1 and SHA-256 block compression on the x86-64 SHA instructions when built with GCC or
 * Clang. available() tests the CPU once and caches the answer, and callers must check it before
 * calling either block function, since those are compiled for these instructions. Each function
 * unrolls its rounds into groups of four through a macro. The macro's literal group number decides
 * at compile time which message loads and schedule steps that group performs. Both functions keep
 * the state in registers across blocks and add the starting state back after each block. Other
 * builds get stubs: available() is false and the block functions do nothing.
 */
#include "sha_accel.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>

namespace kiln::sha_accel {

bool available() {
    // A function-local static is initialised once, even with several threads calling, so CPUID
    // runs only on the first call.
    static const bool has = [] {
        unsigned a, b, c, d;
        if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
        bool sse41 = c & (1u << 19), ssse3 = c & (1u << 9);
        if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
        // All three are required because the block functions are compiled for SHA, SSE4.1 and
        // SSSE3 together.
        return sse41 && ssse3 && (b & (1u << 29));
    }();
    return has;
}

// Four rounds per group; the message schedule of the later groups is computed in the SHA
// registers alongside. G is a literal, so the conditions fold away.
#define KILN_SHA1_GROUP(G)                                                                   \
    do {                                                                                     \
        __m128i& cur = ((G) & 1) ? e1 : e0;                                                  \
        __m128i& other = ((G) & 1) ? e0 : e1;                                                \
        if ((G) < 4) m[(G)] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * (G))), mask); \
        if ((G) == 0)                                                                        \
            cur = _mm_add_epi32(cur, m[0]);                                                  \
        else                                                                                 \
            cur = _mm_sha1nexte_epu32(cur, m[(G) & 3]);                                      \
        other = abcd;                                                                        \
        if ((G) >= 3 && (G) <= 18) m[((G) + 1) & 3] = _mm_sha1msg2_epu32(m[((G) + 1) & 3], m[(G) & 3]); \
        abcd = _mm_sha1rnds4_epu32(abcd, cur, (G) / 5);                                      \
        if ((G) >= 1 && (G) <= 16) m[((G) + 3) & 3] = _mm_sha1msg1_epu32(m[((G) + 3) & 3], m[(G) & 3]); \
        if ((G) >= 2 && (G) <= 17) m[((G) + 2) & 3] = _mm_xor_si128(m[((G) + 2) & 3], m[(G) & 3]); \
    } while (0)

// For group 0 the macro loads m[0] and adds it straight to e0, because there is no earlier E to
// rotate, then runs rounds 0-3 with function 0 / 5 = 0. Group 19 does no schedule work, as no
// later words are needed.
__attribute__((target("sha,sse4.1,ssse3"))) void sha1_blocks(uint32_t state[5], const uint8_t* data,
                                                                   uint64_t blocks) {
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
    __m128i e1;
    __m128i m[4];
    for (; blocks > 0; --blocks, data += 64) {
        // Saved so each block's result can be added back to the state it began from.
        __m128i abcd_save = abcd, e0_save = e0;
        KILN_SHA1_GROUP(0);
        KILN_SHA1_GROUP(1);
        KILN_SHA1_GROUP(2);
        KILN_SHA1_GROUP(3);
        KILN_SHA1_GROUP(4);
        KILN_SHA1_GROUP(5);
        KILN_SHA1_GROUP(6);
        KILN_SHA1_GROUP(7);
        KILN_SHA1_GROUP(8);
        KILN_SHA1_GROUP(9);
        KILN_SHA1_GROUP(10);
        KILN_SHA1_GROUP(11);
        KILN_SHA1_GROUP(12);
        KILN_SHA1_GROUP(13);
        KILN_SHA1_GROUP(14);
        KILN_SHA1_GROUP(15);
        KILN_SHA1_GROUP(16);
        KILN_SHA1_GROUP(17);
        KILN_SHA1_GROUP(18);
        KILN_SHA1_GROUP(19);
        // Rotates the final E and adds the saved one; the add below does the same for A to D.
        e0 = _mm_sha1nexte_epu32(e0, e0_save);
        abcd = _mm_add_epi32(abcd, abcd_save);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

// Four SHA-256 rounds per group. msg holds W+K for four rounds, each sha256rnds2 consumes two of
// them, and the 0x0E shuffle brings the upper two down for the second call. msg1 runs for groups
// 1-12 and msg2 for groups 3-14, so group 14 finishes the words that group 15 uses.
#define KILN_SHA256_GROUP(G)                                                                 \
    do {                                                                                     \
        if ((G) < 4) m[(G)] = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)(data + 16 * (G))), mask); \
        __m128i msg = _mm_add_epi32(m[(G) & 3], _mm_loadu_si128((const __m128i*)(k + 4 * (G)))); \
        state1 = _mm_sha256rnds2_epu32(state1, state0, msg);                                 \
        if ((G) >= 3 && (G) <= 14) {                                                         \
            __m128i t = _mm_alignr_epi8(m[(G) & 3], m[((G) + 3) & 3], 4);                     \
            m[((G) + 1) & 3] = _mm_sha256msg2_epu32(_mm_add_epi32(m[((G) + 1) & 3], t), m[(G) & 3]); \
        }                                                                                    \
        msg = _mm_shuffle_epi32(msg, 0x0E);                                                  \
        state0 = _mm_sha256rnds2_epu32(state0, state1, msg);                                 \
        if ((G) >= 1 && (G) <= 12) m[((G) + 3) & 3] = _mm_sha256msg1_epu32(m[((G) + 3) & 3], m[(G) & 3]); \
    } while (0)

// k must hold the 64 round constants; group G reads the four starting at k + 4 * G.
__attribute__((target("sha,sse4.1,ssse3"))) void sha256_blocks(uint32_t state[8], const uint8_t* data,
                                                                 uint64_t blocks, const uint32_t k[64]) {
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // sha256rnds2 keeps the eight words split as A B E F and C D G H, so the state is repacked on
    // entry and unpacked on exit.
    __m128i t = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
    __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    __m128i state0 = _mm_alignr_epi8(t, state1, 8);  // A B E F
    state1 = _mm_blend_epi16(state1, t, 0xF0);       // C D G H
    __m128i m[4];
    for (; blocks > 0; --blocks, data += 64) {
        // Kept for the feed-forward after the sixteenth group.
        __m128i abef = state0, cdgh = state1;
        KILN_SHA256_GROUP(0);
        KILN_SHA256_GROUP(1);
        KILN_SHA256_GROUP(2);
        KILN_SHA256_GROUP(3);
        KILN_SHA256_GROUP(4);
        KILN_SHA256_GROUP(5);
        KILN_SHA256_GROUP(6);
        KILN_SHA256_GROUP(7);
        KILN_SHA256_GROUP(8);
        KILN_SHA256_GROUP(9);
        KILN_SHA256_GROUP(10);
        KILN_SHA256_GROUP(11);
        KILN_SHA256_GROUP(12);
        KILN_SHA256_GROUP(13);
        KILN_SHA256_GROUP(14);
        KILN_SHA256_GROUP(15);
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }
    t = _mm_shuffle_epi32(state0, 0x1B);       // F E B A
    state1 = _mm_shuffle_epi32(state1, 0xB1);  // D C H G
    state0 = _mm_blend_epi16(t, state1, 0xF0);  // D C B A
    state1 = _mm_alignr_epi8(state1, t, 8);     // H G F E
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), state1);
}

}  // namespace kiln::sha_accel

#else

namespace kiln::sha_accel {
// Stubs for builds without the instructions; available() returning false is what keeps callers
// away from the empty block functions.
bool available() { return false; }
void sha1_blocks(uint32_t*, const uint8_t*, uint64_t) {}
void sha256_blocks(uint32_t*, const uint8_t*, uint64_t, const uint32_t*) {}
}  // namespace kiln::sha_accel

#endif
