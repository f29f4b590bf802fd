// Recognising the linker's veneers by their code.
#include "veneer.h"

namespace recomp {

namespace {

constexpr uint32_t kLdrPcMinus4 = 0xE51FF004;  // ldr pc, [pc, #-4]
constexpr uint32_t kLdrIpPc = 0xE59FC000;      // ldr ip, [pc]
constexpr uint32_t kBxIp = 0xE12FFF1C;         // bx ip
constexpr uint16_t kThumbBxPc = 0x4778;        // bx pc

// Looking at a callee's first words must not mark them as translated code: only a veneer's
// words, which then shape the call, are marked.
std::optional<uint32_t> peek(const Module& m, uint32_t addr, uint32_t len) {
    if (!m.holds(addr, len)) return std::nullopt;
    const uint8_t* p = m.image.data() + (addr - m.base);
    uint32_t value = 0;
    for (uint32_t i = len; i-- > 0;) value = value << 8 | p[i];
    return value;
}

std::optional<Veneer> arm_veneer(const Module& m, uint32_t addr, bool after_bx_pc, uint32_t& len) {
    auto first = peek(m, addr, 4);
    if (!first) return std::nullopt;
    if (*first == kLdrPcMinus4) {
        auto word = peek(m, addr + 4, 4);
        if (!word) return std::nullopt;
        len = 8;
        return Veneer{*word & ~1u, (*word & 1) != 0, std::nullopt};
    }
    if (*first == kLdrIpPc && peek(m, addr + 4, 4) == kBxIp) {
        auto word = peek(m, addr + 8, 4);
        if (!word) return std::nullopt;
        len = 12;
        return Veneer{*word & ~1u, (*word & 1) != 0, *word};
    }
    // An unconditional ARM B: the short Thumb-to-ARM form.
    if (after_bx_pc && (*first >> 24) == 0xEA) {
        uint32_t offset = (*first & 0xFFFFFF) << 2;
        if (offset & 0x2000000) offset |= 0xFC000000;
        len = 4;
        return Veneer{addr + 8 + offset, false, std::nullopt};
    }
    return std::nullopt;
}

}  // namespace

std::optional<Veneer> veneer_at(const Module& module, uint32_t addr, bool thumb) {
    if (addr & 3) return std::nullopt;
    uint32_t start = addr, len = 0;
    // BX PC from a word-aligned halfword goes to ARM code at addr + 4.
    if (thumb) {
        if (peek(module, addr, 2) != kThumbBxPc) return std::nullopt;
        addr += 4;
    }
    std::optional<Veneer> v = arm_veneer(module, addr, thumb, len);
    if (v) module.mark_baked(start, addr + len - start);
    return v;
}

}  // namespace recomp
