// BLZ decoding: the peer's compressed samples, and streams made by hand to break each bound.
#include <gtest/gtest.h>

#include "cartridge_helpers.h"
#include "kiln/blz.h"

using namespace cartridge_test;

namespace {

TEST(Blz, DecodesThePeersSamplesExactly) {
    REQUIRE_FIXTURES();
    for (const char* name : {"zeros-4096", "semi-random-3000", "arm-code", "tiny-21", "plain-head-2600"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> data = read_file(fixtures() / "blz" / (std::string(name) + ".blz"));
        const std::vector<uint8_t> plain = read_file(fixtures() / "blz" / (std::string(name) + ".bin"));
        ASSERT_FALSE(data.empty());
        ASSERT_TRUE(kiln::blz_decompress(data));
        EXPECT_EQ(data, plain);
    }
}

// footer word: region length | footer length << 24, then the growth.
std::vector<uint8_t> stream(std::vector<uint8_t> body, uint32_t region, uint32_t footer, uint32_t grow) {
    const size_t at = body.size();
    body.resize(at + 8);
    put32(body, at, region | footer << 24);
    put32(body, at + 4, grow);
    return body;
}

TEST(Blz, RefusesStreamsThatBreakABound) {
    // Read backwards from below the footer: flag 0x10 = three literals, a reference whose bytes
    // are b1 (count - 3 << 4 | distance - 3 >> 8) and b2 (distance - 3, low byte), two literals.
    const std::vector<uint8_t> three_then_ref = {'y', 'z', 0x00, 0xF0, 'c', 'b', 'a', 0x10};
    const std::vector<uint8_t> far_ref = {'y', 'z', 0xFF, 0x0F, 'c', 'b', 'a', 0x10};
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool ok;
        size_t size_after;
    } cases[] = {
        {"shorter than a footer", {1, 2, 3, 4, 5, 6, 7}, false, 7},
        {"footer longer than the region", stream({}, 8, 9, 0), false, 8},
        {"region longer than the image", stream({1, 2}, 11, 8, 0), false, 10},
        {"no growth, region = footer: itself", stream({1, 2, 3}, 8, 8, 0), true, 11},
        {"growth more than the stream can make", stream(three_then_ref, 16, 8, 128), false, 16},
        {"growth as large as it can be", stream(three_then_ref, 16, 8, 127), true, 143},
        {"a reference reaching past the buffer", stream(far_ref, 16, 8, 21), false, 37},
        {"output overtaking the input still to be read", stream(three_then_ref, 16, 8, 6), false, 22},
        {"the same stream with room", stream(three_then_ref, 16, 8, 7), true, 23},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = c.data;
        EXPECT_EQ(kiln::blz_decompress(data), c.ok);
        EXPECT_EQ(data.size(), c.size_after);
    }
    // Decoded from the end: "a", "b", "c", 18 bytes copied from 3 above, then "z" and "y".
    std::vector<uint8_t> data = stream(three_then_ref, 16, 8, 7);
    ASSERT_TRUE(kiln::blz_decompress(data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "yzcbacbacbacbacbacbacba");
}

}  // namespace
