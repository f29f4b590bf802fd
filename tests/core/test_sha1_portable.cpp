// SHA-1's portable rounds alone, as a processor without SHA instructions runs them: this program
// brings its own sha_accel that reports none, so kiln's is never linked and every run of blocks,
// not only the single buffered ones, goes through the portable rounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kiln/hash.h"

namespace kiln::sha_accel {
bool available() { return false; }
void sha1_blocks(uint32_t*, const uint8_t*, uint64_t) { ADD_FAILURE() << "SHA instructions used"; }
void sha256_blocks(uint32_t*, const uint8_t*, uint64_t, const uint32_t*) { ADD_FAILURE() << "SHA instructions used"; }
}  // namespace kiln::sha_accel

namespace {

// The same bytes in Python: x = (x * 1664525 + 1013904223) % 2**32, byte x >> 24, from x = 12345.
std::vector<uint8_t> lcg_bytes(size_t n) {
    std::vector<uint8_t> out(n);
    uint32_t x = 12345;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return out;
}

std::string digest(const uint8_t* data, size_t size, size_t piece) {
    kiln::Sha1 h;
    for (size_t off = 0; off < size; off += piece) h.update(data + off, std::min(piece, size - off));
    return h.hex();
}

}  // namespace

// Prefixes of one stream at the padding and block boundaries; digests from Python's hashlib (and
// sha1sum agrees). Whole in one update, in pieces that split blocks every way, and from an odd
// address, so the loads are unaligned.
TEST(Sha1Portable, LengthsAroundBlockBoundaries) {
    struct Case {
        size_t size;
        const char* sha1;
    } cases[] = {
        {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {55, "494fb9cc43ce2f6029aa0f7285bca2d9260c1456"},
        {56, "3817ffb405078a705c7476ec18e414981581e8af"},
        {63, "79814f6601aa4143b1710450989e4f01e221632e"},
        {64, "976df4fdb43e670814a30b2220cba293caccf65a"},
        {65, "65443af9bae3667c2d50762c4fe95e3f4801474a"},
        {119, "c04e2e5487f47eb9a86dba8a3aa9bc8deda673d2"},
        {120, "d05fdde99b6e9432f7badb542c35d0c3767ac8e1"},
        {128, "073fbce34d4e67d60ce693f3c562ac54771a7c05"},
        {1000003, "efcb6f0f7f2dc193cdfd6c157c67792f097cb6de"},
    };
    const std::vector<uint8_t> data = lcg_bytes(1000003);
    std::vector<uint8_t> shifted(data.size() + 1);
    std::copy(data.begin(), data.end(), shifted.begin() + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(digest(data.data(), c.size, c.size + 1), c.sha1);
        EXPECT_EQ(digest(shifted.data() + 1, c.size, c.size + 1), c.sha1);
        for (size_t piece : {size_t(1), size_t(63), size_t(65), size_t(4093)})
            EXPECT_EQ(digest(data.data(), c.size, piece), c.sha1) << "piece " << piece;
    }
}
