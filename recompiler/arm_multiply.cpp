// ARM multiplies: MUL/MLA, the long multiplies and the ARMv5TE halfword multiplies.
#include "arm_shared.h"
#include "translator.h"

namespace recomp {

namespace {

// A signed 16-bit half of a register, widened to 32 bits.
std::string half(uint32_t r, bool top) {
    return top ? "int32_t(int16_t(c.r[" + dec(r) + "] >> 16))" : "int32_t(int16_t(c.r[" + dec(r) + "]))";
}

}  // namespace

// In MUL/MLA, bits 16-19 (hi) are the destination and bits 12-15 (lo) the accumulator, and only N
// and Z are set.
std::string Translator::arm_multiply(uint32_t w) {
    uint32_t hi = (w >> 16) & 15, lo = (w >> 12) & 15, rs = (w >> 8) & 15, rm = w & 15;
    bool acc = w & (1u << 21), s = w & (1u << 20), sign = w & (1u << 22);
    // Bits 22-27 all clear select the 32-bit forms; anything else is a long multiply.
    if ((w & 0x0FC00000u) == 0) {
        return "{ uint32_t res = " + cr(rm) + " * " + cr(rs) + (acc ? " + " + cr(lo) : "") + "; " + cr(hi) +
               " = res;" + (s ? " set_nz(c, res);" : "") + " }";
    }
    // Bit 22 selects a signed or unsigned 64-bit product. An accumulate adds the old RdHi:RdLo
    // pair before the result is split back into both registers.
    std::string product = sign ? "uint64_t(int64_t(int32_t(" + cr(rm) + ")) * int32_t(" + cr(rs) + "))"
                               : "uint64_t(" + cr(rm) + ") * " + cr(rs);
    std::string add = acc ? " + ((uint64_t(" + cr(hi) + ") << 32) | " + cr(lo) + ")" : "";
    return "{ uint64_t p = " + product + add + "; " + cr(lo) + " = uint32_t(p); " + cr(hi) +
           " = uint32_t(p >> 32);" + (s ? " c.n = uint32_t(p >> 63); c.z = p == 0;" : "") + " }";
}

// Bits 21-22 choose SMLAxy (0), SMLAWy or SMULWy (1), SMLALxy (2) and SMULxy (3).
std::string Translator::arm_dsp(uint32_t w) {
    uint32_t hi = (w >> 16) & 15, lo = (w >> 12) & 15, rs = (w >> 8) & 15, rm = w & 15;
    // Bits 5 and 6 pick which half of Rm and Rs is used.
    std::string x = half(rm, w & (1u << 5)), y = half(rs, w & (1u << 6));
    switch ((w >> 21) & 3) {
    case 0:
        // The sum is formed in 64 bits and compared with its 32-bit truncation to set Q. Example:
        // 0x7FFF * 0x7FFF + 0x7FFFFFFF exceeds int32, so q = 1.
        return "{ int64_t s = int64_t(" + x + " * " + y + ") + int32_t(" + cr(lo) +
               "); if (s != int32_t(s)) c.q = 1; " + cr(hi) + " = uint32_t(s); }";
    case 1:
        // The W forms multiply all 32 bits of Rm by a half and keep bits 16-47 of the product. Bit
        // 5 clear means accumulate (SMLAWy); bit 5 set means SMULWy, with no Q update.
        if (!(w & (1u << 5)))
            return "{ int64_t s = ((int64_t(int32_t(" + cr(rm) + ")) * " + y + ") >> 16) + int32_t(" + cr(lo) +
                   "); if (s != int32_t(s)) c.q = 1; " + cr(hi) + " = uint32_t(s); }";
        return cr(hi) + " = uint32_t(int32_t((int64_t(int32_t(" + cr(rm) + ")) * " + y + ") >> 16));";
    case 2:
        return "{ uint64_t acc = ((uint64_t(" + cr(hi) + ") << 32) | " + cr(lo) + ") + uint64_t(int64_t(" + x +
               " * " + y + ")); " + cr(lo) + " = uint32_t(acc); " + cr(hi) + " = uint32_t(acc >> 32); }";
    default:
        return cr(hi) + " = uint32_t(" + x + " * " + y + ");";
    }
}

}  // namespace recomp
