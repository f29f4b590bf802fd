// ARM dispatch: classifies a word, hands it to its translator and puts the condition test
// around the result. Branches, interworking, status-register moves, swaps, saturating
// arithmetic, CLZ, coprocessor and software-interrupt forms are translated here.
#include "arm_shared.h"
#include "translator.h"

namespace recomp {

namespace {

constexpr const char* kQ[4][2] = {
    {"qadd(c, ", ")"}, {"qsub(c, ", ")"}, {"qadd(c, ", ")"}, {"qsub(c, ", ")"}};

uint32_t branch_target(uint32_t addr, uint32_t w) {
    uint32_t off = w & 0x00FFFFFFu;
    if (off & 0x00800000u) off |= 0xFF000000u;
    return addr + 8 + (off << 2);
}

uint32_t rotated_imm(uint32_t w) {
    uint32_t rot = ((w >> 8) & 15) * 2, v = w & 0xFF;
    return rot ? (v >> rot) | (v << (32 - rot)) : v;
}

std::string psr_mask(uint32_t w) {
    uint32_t mask = 0;
    if (w & (1u << 19)) mask |= 0xFF000000u;
    if (w & (1u << 18)) mask |= 0x00FF0000u;
    if (w & (1u << 17)) mask |= 0x0000FF00u;
    if (w & (1u << 16)) mask |= 0x000000FFu;
    return hex32(mask);
}

}  // namespace

std::string Translator::arm(uint32_t addr, uint32_t w) {
    uint32_t cond = w >> 28;
    if (cond == 15) {
        if (((w >> 25) & 7) == 5)
            return call_to(branch_target(addr, w) + ((w >> 24) & 1) * 2, true, addr + 4);
        if ((w & 0x0D70F000u) == 0x0550F000u) return "/* pld */";
        return unhandled(addr, "arm unconditional encoding");
    }

    uint32_t rd = (w >> 12) & 15, rm = w & 15, rn = (w >> 16) & 15;
    std::string s;
    switch ((w >> 25) & 7) {
    case 0:
    case 1:
        if ((w & 0x0FFFFFF0u) == 0x012FFF30u) {
            s = "{ uint32_t t = c.r[" + dec(rm) + "]; c.r[14] = " + hex32(addr + 4) +
                "; KILN_CALL_INDIRECT(t); }";
        } else if ((w & 0x0FFFFFF0u) == 0x012FFF10u) {
            // BX PC switches to ARM code 8 bytes on: a constant branch, not a jump through r15.
            if (rm == 15) s = "{ " + branch_to(addr + 8, false) + " }";
            else if (auto ret = manual_call_return(addr))
                s = "{ KILN_CALL_INDIRECT(" + cr(rm) + ");" + resume_after_call(*ret) + " }";
            else if (rm == 14 || popped_before(addr, rm)) s = "{ " + return_to(cr(rm)) + " }";
            else s = "{ " + jump_indirect(cr(rm)) + " }";
        } else if ((w & 0x0FFF0FF0u) == 0x016F0F10u) {
            s = cr(rd) + " = clz32(" + cr(rm) + ");";
        } else if ((w & 0x0F900FF0u) == 0x01000050u) {
            uint32_t k = (w >> 21) & 3;
            std::string second = k >= 2 ? "qadd(c, " + cr(rn) + ", " + cr(rn) + ")" : cr(rn);
            s = cr(rd) + " = " + kQ[k][0] + cr(rm) + ", " + second + kQ[k][1] + ";";
        } else if ((w & 0x0F900090u) == 0x01000080u) {
            s = arm_dsp(w);
        } else if ((w & 0x0FC000F0u) == 0x00000090u || (w & 0x0F8000F0u) == 0x00800090u) {
            s = arm_multiply(w);
        } else if ((w & 0x0FB00FF0u) == 0x01000090u) {
            bool byte = w & (1u << 22);
            s = "{ uint32_t a = " + cr(rn) + "; uint32_t v = " + (byte ? "rd8(a)" : "ldr32(a)") +
                "; " + (byte ? "wr8(a, uint8_t(" + cr(rm) + "))" : "wr32(a, " + cr(rm) + ")") +
                "; " + cr(rd) + " = v; }";
        } else if ((w & 0x0E000090u) == 0x00000090u) {
            s = arm_halfword(addr, w);
        } else if ((w & 0x0FBF0FFFu) == 0x010F0000u) {
            s = cr(rd) + " = " + ((w & (1u << 22)) ? "spsr_read" : "cpsr_read") + "(c);";
        } else if ((w & 0x0FB0FFF0u) == 0x0120F000u || (w & 0x0FB0F000u) == 0x0320F000u) {
            std::string value = (w & (1u << 25)) ? hex32(rotated_imm(w)) : cr(rm);
            s = std::string((w & (1u << 22)) ? "spsr_write" : "cpsr_write") + "(c, " + value + ", " +
                psr_mask(w) + ");";
        } else if ((w & 0x0FF000F0u) == 0x01200070u) {
            s = unhandled(addr, "arm bkpt");
        } else if ((w & 0x0F900000u) == 0x01000000u) {
            // The rest of the miscellaneous space (bits 27-23 00010, bit 20 clear) is no data
            // processing: those opcodes (TST, TEQ, CMP, CMN) exist only with S set.
            s = unhandled(addr, "arm undefined (miscellaneous)");
        } else if ((w & 0x0FB00000u) == 0x03200000u) {
            // An MSR immediate whose should-be-one bits 15-12 are not all set: undefined, no
            // TEQ or CMN (those exist only with S set).
            s = unhandled(addr, "arm undefined (immediate)");
        } else if ((w & 0x0FB00000u) == 0x03000000u) {
            // Its immediate twin (bits 27-23 00110, bits 21-20 00) is undefined on this core;
            // later cores read it as MOVW / MOVT.
            s = unhandled(addr, "arm undefined (immediate)");
        } else {
            s = arm_data_processing(addr, w);
        }
        break;
    case 2:
    case 3: s = arm_load_store(addr, w); break;
    case 4: s = arm_block(addr, w); break;
    case 5:
        if (w & (1u << 24)) s = call_to(branch_target(addr, w), false, addr + 4);
        else if (auto ret = manual_call_return(addr))
            s = "{ " + call_to(branch_target(addr, w), false, *ret) + resume_after_call(*ret) + " }";
        else s = branch_to(branch_target(addr, w), false);
        break;
    case 6: s = unhandled(addr, "arm coprocessor load/store"); break;
    default: {
        uint32_t cp = (w >> 8) & 15, op1 = (w >> 21) & 7, crm = w & 15, op2 = (w >> 5) & 7;
        if (w & (1u << 24)) s = "swi(c, " + dec((w >> 16) & 0xFF) + ");";
        else if (!(w & (1u << 4))) s = unhandled(addr, "arm cdp");
        else if ((w & (1u << 20)) && rd == 15) s = unhandled(addr, "arm mrc to pc");
        else if (w & (1u << 20))
            s = cr(rd) + " = mrc(c, " + dec(cp) + ", " + dec(op1) + ", " + dec(rn) + ", " + dec(crm) +
                ", " + dec(op2) + ");";
        else
            s = "mcr(c, " + dec(cp) + ", " + dec(op1) + ", " + reg(rd, addr + 12) + ", " + dec(rn) + ", " +
                dec(crm) + ", " + dec(op2) + ");";
        break;
    }
    }
    return wrap_cond(cond, s);
}

}  // namespace recomp
