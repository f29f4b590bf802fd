// ARM loads and stores: single word/byte transfers (with literal-pool loads baked in),
// halfword, signed and doubleword transfers, and the block transfers.
#include "arm_shared.h"
#include "translator.h"

namespace recomp {

namespace {

// Indexed by the SH bits 5-6 of a halfword load: 1 unsigned halfword, 2 signed byte, 3 signed
// halfword, each widened to 32 bits. Entry 0 is never read, because SH 0 with L set is rejected
// first.
constexpr const char* kLoads[4] = {
    nullptr, "rd16(a)", "uint32_t(int32_t(int8_t(rd8(a))))", "uint32_t(int32_t(int16_t(rd16(a))))"};

// The address and the writeback are kept apart so each caller places the writeback itself. For
// loads it comes before Rd is written, so a load into the base register keeps the loaded value.
struct Shape {
    std::string head;  // base, offset and address
    std::string wb;    // writeback, possibly empty
};

// The common start of a single transfer: "{ uint32_t base = ..; uint32_t off = ..; uint32_t a = ..;"
Shape single_shape(const Translator& t, uint32_t addr, uint32_t w, const std::string& off) {
    // P chooses pre-indexing (address base ± off) or post-indexing (address base, base updated
    // afterwards), and U chooses the sign.
    bool p = w & (1u << 24), u = w & (1u << 23), wbit = w & (1u << 21);
    uint32_t rn = (w >> 16) & 15;
    const char* sign = u ? " + " : " - ";
    Shape s;
    s.head = "{ uint32_t base = " + t.reg(rn, addr + 8) + "; uint32_t off = " + off + ";";
    s.head += std::string(" uint32_t a = ") + (p ? std::string("base") + sign + "off" : "base") + ";";
    // Writeback is always emitted for post-indexing and only with W for pre-indexing, never for a
    // PC base. Example: pre-indexed with W, U and off 4 gives a = base + off, then r[rn] = a.
    if (rn != 15 && !(p && !wbit))
        s.wb = " c.r[" + dec(rn) + "] = " + (p ? std::string("a") : std::string("base") + sign + "off") + ";";
    return s;
}

}  // namespace

std::string Translator::arm_load_store(uint32_t addr, uint32_t w) {
    bool load = w & (1u << 20), byte = w & (1u << 22), reg_off = w & (1u << 25);
    bool p = w & (1u << 24), u = w & (1u << 23), wbit = w & (1u << 21);
    uint32_t rn = (w >> 16) & 15, rd = (w >> 12) & 15, rm = w & 15;

    if (load && rd == 15 && switches.count(addr)) return arm_switch(*this, rm, addr);
    // A register offset with bit 4 set is no single transfer, so it is rejected.
    if (reg_off && (w & (1u << 4))) return unhandled(addr, "arm undefined (ldr/str reg shift)");

    // A pre-indexed word load from the PC without writeback reads a literal. If the literal is
    // aligned and inside the module, its value is emitted as a constant, or for Rd = PC as a
    // direct branch or call, with bit 0 selecting Thumb. Example: LDR at 0x2000 with offset 4
    // reads 0x200C.
    if (!reg_off && p && !byte && !wbit && load && rn == 15) {
        uint32_t imm = w & 0xFFF;
        uint32_t lit = u ? addr + 8 + imm : addr + 8 - imm;
        // Unaligned or unreadable literals fall through to the generic load.
        if ((lit & 3) == 0) {
            if (std::optional<uint32_t> v = module.read32(lit)) {
                if (rd == 15) {
                    if (auto ret = manual_call_return(addr))
                        return "{ " + call_to(*v & ~1u, *v & 1, *ret) + resume_after_call(*ret) + " }";
                    return branch_to(*v & ~1u, *v & 1);
                }
                return cr(rd) + " = " + hex32(*v) + ";";
            }
        }
    }

    std::string off = reg_off ? shift_imm_expr(reg(rm, addr + 8), (w >> 5) & 3, (w >> 7) & 31) : hex32(w & 0xFFF);
    Shape s = single_shape(*this, addr, w, off);
    std::string out = s.head;
    if (!load) {
        // A stored PC reads as the instruction address + 12.
        out += " uint32_t v = " + reg(rd, addr + 12) + ";";
        out += byte ? " wr8(a, uint8_t(v));" : " wr32(a, v);";
        out += s.wb;
    } else {
        out += std::string(" uint32_t v = ") + (byte ? "rd8(a)" : "ldr32(a)") + ";";
        // Writeback comes before the Rd write, so when rd equals rn the loaded value wins.
        out += s.wb;
        if (rd != 15) out += " c.r[" + dec(rd) + "] = v;";
        else if (auto ret = manual_call_return(addr)) out += " KILN_CALL_INDIRECT(v);" + resume_after_call(*ret);
        else if (!p && u && rn == 13) out += " " + return_to("v");
        else out += " " + jump_indirect("v");
    }
    return out + " }";
}

// Bit 22 selects an immediate offset split over bits 8-11 and 0-3; e.g. 0x3 and 0xA give 0x3A.
// Stores with SH 1 are STRH, SH 2 is LDRD and SH 3 is STRD, which use rd and rd + 1.
std::string Translator::arm_halfword(uint32_t addr, uint32_t w) {
    bool load = w & (1u << 20);
    uint32_t rd = (w >> 12) & 15, sh = (w >> 5) & 3;
    std::string off = (w & (1u << 22)) ? hex32(((w >> 4) & 0xF0) | (w & 15)) : reg(w & 15, addr + 8);
    if (rd == 15) return unhandled(addr, "arm halfword transfer with pc");
    // Bits 5-6 clear with L set is no load of ARMv5TE (the SWP pattern with L): nothing to emit.
    if (load && sh == 0) return unhandled(addr, "arm undefined (halfword load)");

    Shape s = single_shape(*this, addr, w, off);
    std::string out = s.head;
    if (load) {
        out += std::string(" uint32_t v = ") + kLoads[sh] + ";" + s.wb + " c.r[" + dec(rd) + "] = v;";
    } else if (sh == 1) {
        out += " wr16(a, uint16_t(" + reg(rd, addr + 12) + "));" + s.wb;
    } else if (sh == 2) {
        // Both words are read before writeback and the register writes.
        out += " uint32_t v0 = rd32(a), v1 = rd32(a + 4);" + s.wb + " c.r[" + dec(rd) + "] = v0; c.r[" +
               dec(rd + 1) + "] = v1;";
    } else {
        out += " wr32(a, c.r[" + dec(rd) + "]); wr32(a + 4, c.r[" + dec(rd + 1) + "]);" + s.wb;
    }
    return out + " }";
}

// The lowest register always goes to the lowest address. Start addresses are: IA base, IB base +
// 4, DA base - 4n + 4, DB base - 4n. Example: STMDB of 3 registers starts at base - 12 and writes
// back base - 12.
std::string Translator::arm_block(uint32_t addr, uint32_t w) {
    uint32_t list = w & 0xFFFF, rn = (w >> 16) & 15;
    bool p = w & (1u << 24), u = w & (1u << 23), wbit = w & (1u << 21), load = w & (1u << 20);
    // An empty list is reported as unhandled, so n below is always 1-16.
    if (list == 0) return unhandled(addr, "arm ldm/stm with empty list");
    uint32_t n = uint32_t(__builtin_popcount(list));

    std::string start = p ? (u ? "base + 4" : "base - " + dec(4 * n)) : (u ? "base" : "base - " + dec(4 * n - 4));
    std::string wb = wbit ? " c.r[" + dec(rn) + "] = base " + (u ? "+ " : "- ") + dec(4 * n) + ";" : "";
    std::string out = "{ uint32_t base = c.r[" + dec(rn) + "]; uint32_t a = " + start + ";";
    if (load) {
        // For loads the writeback comes first, so a base register in the list ends up with its
        // loaded value. Stores write back last, so a listed base is stored with its original
        // value.
        out += wb;
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            // The PC word goes into a local rather than c.r[15], leaving the exit to the code
            // below.
            out += i == 15 ? " uint32_t pc = rd32(a); a += 4;" : " c.r[" + dec(i) + "] = rd32(a); a += 4;";
        }
        if (list & 0x8000) {
            // With bit 22 set and the PC in the list, exception_return runs before the return.
            if (w & (1u << 22)) out += " c.r[15] = pc; exception_return(c); " + return_to("c.r[15]");
            // A pop, or the frame pointer's APCS return; a lone pop of the PC in a function that
            // never saved LR jumps to an address it pushed.
            else if ((rn == 13 && (list != 0x8000 || saves_lr)) || rn == 11) out += " " + return_to("pc");
            else out += " " + jump_indirect("pc");
        }
    } else {
        for (uint32_t i = 0; i < 16; ++i)
            if (list & (1u << i)) out += " wr32(a, " + reg(i, addr + 12) + "); a += 4;";
        out += wb;
    }
    return out + " }";
}

}  // namespace recomp
