// ARM data processing: the flexible second operand, the sixteen opcodes, PC writes and the
// ADD jump-table dispatch.
#include "arm_shared.h"
#include "translator.h"

namespace recomp {

namespace {

// Indexed by the shift type in bits 5-6 (0 LSL, 1 LSR, 2 ASR, 3 ROR). These are helpers for
// register-specified shifts; "_c" selects the variant that also sets the carry.
constexpr const char* kFns[4] = {"lsl_reg", "lsr_reg", "asr_reg", "ror_reg"};

// These are the opcodes whose S form takes C from the shifter rather than from an adder: AND, EOR,
// TST, TEQ, ORR, MOV, BIC and MVN.
bool is_logical(uint32_t op) {
    switch (op) {
    case 0: case 1: case 8: case 9: case 12: case 13: case 14: case 15: return true;
    default: return false;
    }
}

// Result expression of an opcode, with n the first operand's text.
std::string op_expr(uint32_t op, bool s, const std::string& n) {
    // S forms of the arithmetic opcodes go through add_flags and sub_flags, which take c and set
    // the flags themselves. Without S, SBC subtracts (c.c ^ 1) as the borrow, so with C = 1 it is
    // plain n - op2.
    switch (op) {
    case 0: case 8: return n + " & op2";
    case 1: case 9: return n + " ^ op2";
    case 2: return s ? "sub_flags(c, " + n + ", op2)" : n + " - op2";
    case 3: return s ? "sub_flags(c, op2, " + n + ")" : "op2 - " + n;
    case 4: return s ? "add_flags(c, " + n + ", op2)" : n + " + op2";
    case 5: return s ? "add_flags(c, " + n + ", op2, c.c)" : n + " + op2 + c.c";
    case 6: return s ? "sub_flags(c, " + n + ", op2, c.c)" : n + " - op2 - (c.c ^ 1)";
    case 7: return s ? "sub_flags(c, op2, " + n + ", c.c)" : "op2 - " + n + " - (c.c ^ 1)";
    // CMP and CMN always use the flag helpers, since they exist only to set flags.
    case 10: return "sub_flags(c, " + n + ", op2)";
    case 11: return "add_flags(c, " + n + ", op2)";
    case 12: return n + " | op2";
    case 13: return "op2";
    case 14: return n + " & ~op2";
    default: return "~op2";
    }
}

}  // namespace

// Amount 0 keeps the ARM meanings. LSR #0 means LSR #32, which gives 0u. ASR #0 is emitted as a
// shift by 31, which fills every bit with the sign just as a shift by 32 would; a C++ shift by 32
// is undefined. ROR #0 is RRX, with the carry entering bit 31.
std::string shift_imm_expr(const std::string& x, uint32_t type, uint32_t n) {
    switch (type & 3) {
    case 0: return n == 0 ? x : "(" + x + " << " + dec(n) + ")";
    case 1: return n == 0 ? "0u" : "(" + x + " >> " + dec(n) + ")";
    case 2: return "uint32_t(int32_t(" + x + ") >> " + dec(n == 0 ? 31 : n) + ")";
    default: return n == 0 ? "((c.c << 31) | (" + x + " >> 1))" : "ror32(" + x + ", " + dec(n) + ")";
    }
}

std::string arm_switch(Translator& t, uint32_t rm, uint32_t addr) {
    std::string out = "{ switch (c.r[" + dec(rm) + "]) {";
    // at() throws when addr has no recorded table, so callers check switches.count first.
    const std::vector<uint32_t>& cases = t.switches.at(addr);
    // Exploration labels every case, so each is a plain goto, backward ones too; a case
    // without a label (never the case after explore) still gets a jump that compiles.
    for (size_t k = 0; k < cases.size(); ++k) {
        uint32_t target = cases[k];
        // Only a target that is both a decoded instruction and a label may be reached by goto; any
        // other target goes through branch_to. An index outside the table reaches default and
        // execution continues after the block.
        bool labelled = t.insns.count(target) && t.labels.count(target);
        out += " case " + std::to_string(k) + ": " +
               (labelled ? "goto " + label(target) + ";" : t.branch_to(target, false));
    }
    return out + " default: break; } }";
}

// Returns the operand's expression and, when want_carry, leaves in carry the shifter carry-out.
// carry stays empty when C is unchanged (rotate 0, LSL #0) or when a _c helper sets C itself.
// Example: imm 0xFF with rotate field 4 gives rot 8, value 0xFF000000 and carry "1u".
std::string Translator::arm_operand2(uint32_t addr, uint32_t w, bool want_carry, std::string& carry) {
    carry.clear();
    if (w & (1u << 25)) {
        uint32_t rot = ((w >> 8) & 15) * 2;
        uint32_t imm = w & 0xFF;
        uint32_t value = rot ? (imm >> rot) | (imm << (32 - rot)) : imm;
        if (want_carry && rot) carry = (value >> 31) ? "1u" : "0u";
        return hex32(value);
    }
    uint32_t type = (w >> 5) & 3;
    if (w & (1u << 4)) {
        // With the shift amount in a register, the PC reads as the instruction address + 12 rather
        // than + 8.
        std::string m = reg(w & 15, addr + 12), s = reg((w >> 8) & 15, addr + 12);
        if (want_carry) return std::string(kFns[type]) + "_c(c, " + m + ", " + s + ")";
        return std::string(kFns[type]) + "(" + m + ", " + s + ")";
    }
    std::string m = reg(w & 15, addr + 8);
    uint32_t n = (w >> 7) & 31;
    if (want_carry) {
        // At amount 0, LSR #32 and ASR #32 carry out bit 31, RRX carries out bit 0, and LSL #0
        // leaves C alone.
        if (n == 0) {
            if (type == 1 || type == 2) carry = "(" + m + " >> 31)";
            else if (type == 3) carry = "(" + m + " & 1)";
        } else {
            // For amounts 1-31 the carry is the last bit shifted out: bit 32 - n for LSL, bit n -
            // 1 otherwise. Example: LSL #4 takes bit 28.
            uint32_t bit = type == 0 ? 32 - n : n - 1;
            carry = "((" + m + " >> " + dec(bit) + ") & 1)";
        }
    }
    return shift_imm_expr(m, type, n);
}

std::string Translator::arm_data_processing(uint32_t addr, uint32_t w) {
    uint32_t op = (w >> 21) & 15, rn = (w >> 16) & 15, rd = (w >> 12) & 15, rm = w & 15;
    bool s = w & (1u << 20), imm = w & (1u << 25);
    bool test = op >= 8 && op <= 11;

    // With the PC as destination, a recorded jump table becomes a switch. Low bits 0x00E with MOV
    // and no S mean MOV PC, LR, emitted as a return. A jump with a return address set just before
    // becomes a call plus resume.
    if (rd == 15 && !test) {
        if (switches.count(addr)) return arm_switch(*this, rm, addr);
        if (!imm && !s && (w & 0xFFF) == 0x00E && op == 13) return return_to("c.r[14] & ~3u");
        if (auto ret = manual_call_return(addr))
            return "{ KILN_CALL_INDIRECT(c.r[" + dec(rm) + "]);" + resume_after_call(*ret) + " }";
    }

    // ADD or SUB Rd, PC, #imm forms an address (ADR). A target inside this function is recorded.
    // Example: ADD at 0x1000 with value 0x20 records 0x1028.
    if (imm && !s && rn == 15 && rd != 15 && (op == 4 || op == 2)) {
        uint32_t rot = ((w >> 8) & 15) * 2, v = w & 0xFF;
        if (rot) v = (v >> rot) | (v << (32 - rot));
        uint32_t t = op == 4 ? addr + 8 + v : addr + 8 - v;
        if (t >= function.addr && t < function.end) stats.adr_targets.insert({module.name, t});
    }

    bool logical = is_logical(op);
    std::string carry;
    std::string op2 = arm_operand2(addr, w, s && logical, carry);
    // Rn also reads the PC as + 12 when the shift amount is in a register.
    std::string n = reg(rn, (!imm && (w & (1u << 4))) ? addr + 12 : addr + 8);

    std::string out = "{ uint32_t op2 = " + op2 + ";";
    if (!carry.empty()) out += " uint32_t sc = " + carry + ";";
    out += " uint32_t res = " + op_expr(op, s, n) + ";";
    // TST and TEQ set N and Z even without S. V is never touched by the logical opcodes.
    if (logical && (s || op == 8 || op == 9)) {
        out += " set_nz(c, res);";
        if (!carry.empty()) out += " c.c = sc;";
    }
    if (test) out += " (void)res;";
    else if (rd != 15) out += " c.r[" + dec(rd) + "] = res;";
    else if (s) out += " c.r[15] = res; exception_return(c); " + return_to("c.r[15]");
    else out += " " + jump_indirect("res & ~3u");
    return out + " }";
}

}  // namespace recomp
