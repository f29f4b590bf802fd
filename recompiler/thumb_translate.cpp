// Thumb dispatch: the halfword's value range picks its format.
#include "thumb_formats.h"

namespace recomp {

// Each test takes the range the one before left, so order matters; 0xE000 upward covers the
// unconditional branch and both BL halves, which also need next.
std::string Translator::thumb(uint32_t addr, uint16_t h, uint16_t next) {
    if (h < 0x1800) return thumb_shift_imm(h);
    if (h < 0x2000) return thumb_add_sub(h);
    if (h < 0x4000) return thumb_imm8(h);
    if (h < 0x4400) return thumb_alu(h);
    if (h < 0x4800) return thumb_high_reg(*this, addr, h);
    if (h < 0x5000) return thumb_literal_load(*this, addr, h);
    if (h < 0xA000) return thumb_load_store(h);
    if (h < 0xB000) return thumb_address(addr, h);
    if (h < 0xC000) return thumb_misc(*this, addr, h);
    if (h < 0xD000) return thumb_block(*this, addr, h);
    if (h < 0xE000) return thumb_cond_branch(*this, addr, h);
    return thumb_long_branch(*this, addr, h, next);
}

}  // namespace recomp
