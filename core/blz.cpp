#include "kiln/blz.h"

#include <cstddef>

namespace kiln {
namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The most a compressed stream of n bytes can grow by: every group of one flag byte and eight
// two-byte references (17 bytes) turns into 8 × 18 bytes.
uint64_t max_growth(uint64_t n) { return (n / 17 + 1) * 127; }

}  // namespace

bool blz_decompress(std::vector<uint8_t>& data) {
    const std::size_t n = data.size();
    if (n < 8) return false;
    const uint32_t w = le32(&data[n - 8]);
    const std::size_t region = w & 0xFFFFFF, footer = w >> 24;
    if (footer > region || region > n) return false;
    const uint32_t grow = le32(&data[n - 4]);
    // The growth field is untrusted: refuse more than the stream could ever produce.
    if (grow > max_growth(region - footer)) return false;
    data.resize(n + grow);

    const std::size_t begin = n - region;
    std::size_t src = n - footer, dst = n + grow;
    while (src > begin) {
        --src;
        if (src <= begin) break;
        const uint8_t flags = data[src];
        for (int bit = 7; bit >= 0 && src > begin; --bit) {
            if (flags & (1u << bit)) {
                if (src < begin + 2) return false;
                const uint8_t b1 = data[src - 1], b2 = data[src - 2];
                const std::size_t count = (b1 >> 4) + 3;
                const std::size_t distance = (std::size_t(b1 & 0xF) << 8 | b2) + 3;
                if (dst < count || dst - count < src - 2 || dst + distance - 1 >= data.size()) return false;
                src -= 2;
                for (std::size_t i = 0; i < count; ++i) {
                    --dst;
                    data[dst] = data[dst + distance];
                }
            } else {
                if (dst == 0) return false;
                --src;
                --dst;
                data[dst] = data[src];
            }
        }
    }
    return true;
}

}  // namespace kiln
