// SHA-1 on the x86 SHA extensions: a dump is hashed several times faster than in plain code.
#include "sha1_fast.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace kiln {
namespace {

// Needs SSSE3 and SSE4.1 from leaf 1 as well as the SHA flag in leaf 7's EBX, since blocks is
// compiled for all three; a leaf that cannot be queried counts as absent.
bool has_sha_instructions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 9)) || !(c & (1u << 19))) return false;  // SSSE3, SSE4.1
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return b & (1u << 29);
}

// Detected once during static initialisation, so each sha1_blocks_fast call costs only a read of
// this flag.
const bool g_has_sha = has_sha_instructions();

// Four rounds from the second group on: the message words of group g sit in m[g % 4], and the
// schedule for the groups ahead is prepared alongside (what it computes past round 79 is unused).
#define KILN_SHA1_GROUP(g, e_this, e_other, f)                         \
    e_this = _mm_sha1nexte_epu32(e_this, m[(g) % 4]);                  \
    e_other = abcd;                                                    \
    m[((g) + 1) % 4] = _mm_sha1msg2_epu32(m[((g) + 1) % 4], m[(g) % 4]); \
    abcd = _mm_sha1rnds4_epu32(abcd, e_this, f);                       \
    m[((g) + 3) % 4] = _mm_sha1msg1_epu32(m[((g) + 3) % 4], m[(g) % 4]); \
    m[((g) + 2) % 4] = _mm_xor_si128(m[((g) + 2) % 4], m[(g) % 4]);

// Compresses count blocks, keeping the state in registers between blocks and writing it back only
// at the end; a count of zero stores the state back unchanged.
__attribute__((target("sha,ssse3,sse4.1"))) void blocks(uint32_t state[5], const uint8_t* data, uint64_t count) {
    const __m128i order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // Shuffle 0x1B reverses the four words so A sits in the highest lane, where the round
    // instruction expects it; the store at the end reverses them again.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0), e1;
    __m128i m[4];
    for (; count > 0; --count, data += 64) {
        // Kept for the feed-forward, which adds each block's result to the state it started from.
        const __m128i abcd_saved = abcd, e0_saved = e0;
        for (int i = 0; i < 4; ++i)
            m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), order);
        // Rounds 0-15: the block's own words.
        e0 = _mm_add_epi32(e0, m[0]);
        e1 = abcd;
        // The last argument picks the round function and constant. It is 0 here and in group 4,
        // then 1, 2 and 3 for five groups each, so group 7 (rounds 28-31) uses 1.
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        e1 = _mm_sha1nexte_epu32(e1, m[1]);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        m[0] = _mm_sha1msg1_epu32(m[0], m[1]);
        e0 = _mm_sha1nexte_epu32(e0, m[2]);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        m[1] = _mm_sha1msg1_epu32(m[1], m[2]);
        m[0] = _mm_xor_si128(m[0], m[2]);
        e1 = _mm_sha1nexte_epu32(e1, m[3]);
        e0 = abcd;
        m[0] = _mm_sha1msg2_epu32(m[0], m[3]);
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        m[2] = _mm_sha1msg1_epu32(m[2], m[3]);
        m[1] = _mm_xor_si128(m[1], m[3]);
        // Rounds 16-79.
        KILN_SHA1_GROUP(4, e0, e1, 0)
        KILN_SHA1_GROUP(5, e1, e0, 1)
        KILN_SHA1_GROUP(6, e0, e1, 1)
        KILN_SHA1_GROUP(7, e1, e0, 1)
        KILN_SHA1_GROUP(8, e0, e1, 1)
        KILN_SHA1_GROUP(9, e1, e0, 1)
        KILN_SHA1_GROUP(10, e0, e1, 2)
        KILN_SHA1_GROUP(11, e1, e0, 2)
        KILN_SHA1_GROUP(12, e0, e1, 2)
        KILN_SHA1_GROUP(13, e1, e0, 2)
        KILN_SHA1_GROUP(14, e0, e1, 2)
        KILN_SHA1_GROUP(15, e1, e0, 3)
        KILN_SHA1_GROUP(16, e0, e1, 3)
        KILN_SHA1_GROUP(17, e1, e0, 3)
        KILN_SHA1_GROUP(18, e0, e1, 3)
        KILN_SHA1_GROUP(19, e1, e0, 3)
        e0 = _mm_sha1nexte_epu32(e0, e0_saved);
        abcd = _mm_add_epi32(abcd, abcd_saved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

#undef KILN_SHA1_GROUP

}  // namespace

// Leaves state untouched and returns false when the instructions are missing, so the caller can
// use portable code instead.
bool sha1_blocks_fast(uint32_t state[5], const uint8_t* data, uint64_t count) {
    if (!g_has_sha) return false;
    blocks(state, data, count);
    return true;
}

}  // namespace kiln

#else

namespace kiln {
// Outside x86 this always returns false, so callers always take their own path.
bool sha1_blocks_fast(uint32_t*, const uint8_t*, uint64_t) { return false; }
}  // namespace kiln

#endif
