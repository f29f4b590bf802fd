// Thumb control flow: high-register operations (BX, BLX, writes to PC), branches and the
// BL/BLX prefix-suffix pairs.
#include "thumb_formats.h"

namespace recomp {

std::string thumb_high_reg(Translator& t, uint32_t addr, uint16_t h) {
    uint32_t op = (h >> 8) & 3;
    uint32_t rd = (h & 7) | ((h >> 4) & 8), rs = (h >> 3) & 15;
    std::string src = t.reg(rs, addr + 4);
    if (op == 1) return "sub_flags(c, " + t.reg(rd, addr + 4) + ", " + src + ");";
    if (op == 3) {
        if (h & 0x80)
            return "{ uint32_t t = " + src + "; c.r[14] = " + hex32((addr + 2) | 1) +
                   "; KILN_CALL_INDIRECT(t); }";
        if (rs == 14 || t.popped_before(addr, rs)) return t.return_to(src);
        // BX PC (the Thumb-to-ARM veneer) goes to ARM code at a constant address: a real
        // branch, so discovery adds the ARM entry there and later passes reach it directly.
        if (rs == 15) return t.branch_to((addr + 4) & ~3u, false);
        return "{ " + t.jump_indirect(src) + " }";
    }
    if (rd != 15) {
        std::string dst = "c.r[" + std::to_string(rd) + "]";
        return dst + (op == 2 ? " = " : " += ") + src + ";";
    }
    if (op == 2 && rs == 14) return t.return_to("c.r[14] | 1u");
    std::string value = op == 2 ? src : hex32(addr + 4) + " + " + src;
    // A write to PC without BX stays in Thumb state.
    return "{ uint32_t t = " + value + "; " + t.jump_indirect("t | 1u") + " }";
}

std::string thumb_cond_branch(Translator& t, uint32_t addr, uint16_t h) {
    uint32_t cond = (h >> 8) & 15;
    if (cond == 14) return t.unhandled(addr, "thumb undefined");
    if (cond == 15) return "swi(c, " + std::to_string(h & 0xFF) + ");";
    uint32_t target = addr + 4 + uint32_t(sign_extend(h & 0xFF, 8) * 2);
    return wrap_cond(cond, t.branch_to(target, true));
}

std::string thumb_long_branch(Translator& t, uint32_t addr, uint16_t h, uint16_t next) {
    if (h < 0xE800) return t.branch_to(addr + 4 + uint32_t(sign_extend(h & 0x7FF, 11) * 2), true);
    // Only a prefix (0xF000-0xF7FF) starts a pair; a suffix on its own is untranslatable even
    // when the next halfword looks like a suffix too.
    if (h < 0xF000 || h >= 0xF800 || (next & 0xE800) != 0xE800) return t.unhandled(addr, "thumb bl/blx half");
    uint32_t target = thumb_pair_target(addr, h, next);
    uint32_t ret = (addr + 4) | 1;
    if (next >= 0xF800) {
        // Nothing reads the return address: a jump that writes LR as the BL does.
        if (t.bl_is_jump(target)) return "{ c.r[14] = " + hex32(ret) + "; " + t.branch_to(target, true) + " }";
        return t.call_to(target, true, ret);
    }
    return t.call_to(target & ~3u, false, ret);
}

}  // namespace recomp
